#!/bin/sh
echo "hello from the sample app"
