// SPDX-License-Identifier: Apache-2.0
// The shared library's load into a process and its unload, as the system
// reports them: constructor and destructor functions on Linux
// (posix/library_attach.cpp), DllMain on Windows
// (windows/library_attach.cpp). Those files are built into the shared
// library only, and call these two hooks, which the library defines above
// this layer (interface/library_hooks.cpp), so that the platform layer
// needs nothing of the layers above it.
#pragma once

namespace vesk2::platform {

void OnLibraryAttach();
void OnLibraryDetach();

}  // namespace vesk2::platform
