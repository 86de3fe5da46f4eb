#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The table of causes (tests/causes/causes.json) through vesk2 on Linux and
through vesk2.exe under Wine, side by side: for every case both tools must
give the table's result code, cause and exit status, and the table's
sentence (its {root} and {sep} filled in as each system writes its paths)
in the JSON "reasons" and on standard error.

Each tool verifies fixtures of its own, laid out by the vesk2-causes of its
build (a verification may store a newer revocation list). Cases that need
POSIX modes (posixOnly) run on Linux alone.

  cross_causes.py LINUX_BIN WINDOWS_BIN WORK_DIR
Run by tests/windows/cross_check inside its Wine prefix. Exit 0 when every
case agrees, 1 with the differences otherwise.
"""

import datetime as dt
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(ROOT, "tests", "causes", "causes.json")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Side:
    """One tool and its fixtures: how it is started, how it writes paths."""

    def __init__(self, name, prefix, tool, root, convert, sep):
        self.name, self.prefix, self.tool = name, prefix, tool
        self.root, self.convert, self.sep = root, convert, sep

    def at(self, relative):
        return self.convert(os.path.join(self.root, *relative.split("/")))

    def filled(self, text):
        return text.replace("{root}", self.convert(self.root)).replace("{sep}", self.sep)

    def run(self, case, *more):
        argv = self.prefix + [self.tool, "--home", self.at("home"), "--global",
                              self.at(case["global"]), *more]
        argv += case_arguments(case, self.at)
        done = subprocess.run(argv, capture_output=True, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode("utf-8", "replace"), \
            done.stderr.decode("utf-8", "replace")


def date(seconds):
    return dt.datetime.fromtimestamp(seconds, dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def case_arguments(case, at):
    """The command line of a case after the global options."""
    call = case.get("call", "verify")
    if call == "verify":
        argv = ["verify", at(case["folder"]), at(case["manifest"]), "--tag", case["tag"],
                "-j", str(case.get("threads", 1))]
        if case.get("failOnExtra"):
            argv.append("--fail-on-extra")
        if case.get("onlyFolders"):
            argv.append("--signed-folders-only")
    else:
        # "cert verify" or "crl verify" of a file; no time checked unless
        # the case gives a period.
        argv = call.split() + [at(case["file"])]
        if case.get("tag") is not None:
            argv += ["--tag", case["tag"]]
        if not case.get("notBefore") and not case.get("notAfter"):
            argv.append("--any-time")
    for option, key in (("--not-before", "notBefore"), ("--not-after", "notAfter")):
        if case.get(key):
            argv += [option, date(case[key])]
    return argv


def outcome(side, case):
    """What the tool gave for a case, in the terms the two sides share."""
    status, out, err = side.run(case, "--json")
    got = {"status": status}
    try:
        data = json.loads(out)
    except ValueError:
        got["json"] = "not one JSON object: " + out[:400] + err[-400:]
        return got
    got["code"] = data.get("code")
    got["cause"] = (data.get("failure") or {}).get("cause", "VESK2_CAUSE_NONE")
    got["reasons"] = data.get("reasons")
    text_status, text_out, text_err = side.run(case)
    got["text status"] = text_status
    got["said"] = [line[len("vesk2: "):] for line in text_err.splitlines()
                   if line.startswith("vesk2: ") and not line.startswith("vesk2: warning: ")]
    got["result line"] = text_out.splitlines()[0] if text_out else ""
    return got


def differences(case, side, got):
    """What a side got that the table does not say."""
    wrong = []
    if "json" in got:
        return [got["json"]]
    if got["code"] != case["code"]:
        wrong.append("code %s, not %s" % (got["code"], case["code"]))
    if got["cause"] != case["cause"]:
        wrong.append("cause %s, not %s" % (got["cause"], case["cause"]))
    if got["status"] != case["status"]:
        wrong.append("exit %d, not %d" % (got["status"], case["status"]))
    if got["text status"] != got["status"]:
        wrong.append("exit %d with --json, %d without" % (got["status"], got["text status"]))
    if case["cause"] == "VESK2_CAUSE_NONE":
        if got["status"] != 0 or got["reasons"]:
            wrong.append("a success with exit %d and reasons %s" % (got["status"], got["reasons"]))
        return wrong
    sentence = side.filled(case["sentence"])
    if not got["reasons"] or got["reasons"][0] != sentence:
        wrong.append("reasons %s, not [%s, ...]" % (got["reasons"], sentence))
    if not got["said"] or got["said"][0] != sentence:
        wrong.append("standard error says %s" % got["said"])
    if not got["result line"].endswith("(%s)" % case["cause"]):
        wrong.append("result line %r" % got["result line"])
    return wrong


def main():
    linux_bin, windows_bin, work = sys.argv[1:4]
    cases = json.load(open(TABLE, encoding="utf-8"))["cases"]
    linux = Side("linux", [], os.path.join(linux_bin, "vesk2"), os.path.join(work, "linux"),
                 lambda p: p, "/")
    windows = Side("windows", ["wine"], os.path.join(windows_bin, "vesk2.exe"),
                   os.path.join(work, "windows"), windows_path, "\\")
    subprocess.run([os.path.join(linux_bin, "vesk2-causes"), linux.root], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["wine", os.path.join(windows_bin, "vesk2-causes.exe"),
                    windows_path(windows.root)], check=True, stdout=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)
    failed = 0
    for case in cases:
        sides = [linux] if case.get("posixOnly") else [linux, windows]
        got = {side.name: outcome(side, case) for side in sides}
        wrong = {side.name: differences(case, side, got[side.name]) for side in sides}
        statuses = sorted({g.get("status") for g in got.values()})
        if len(statuses) > 1:
            wrong["both"] = ["exit statuses differ: %s" % {n: g.get("status")
                                                            for n, g in got.items()}]
        bad = {n: w for n, w in wrong.items() if w}
        print("%s: %s%s" % (case["name"], "exit %s" % "/".join(map(str, statuses)),
                            "" if not bad else " DIFFERENT"))
        if bad:
            failed += 1
            print(json.dumps({"wrong": bad, "got": got}, ensure_ascii=False, indent=1))
    if failed:
        print("cross_causes: %d of %d cases differ" % (failed, len(cases)))
        return 1
    print("cross_causes: %d cases, the same sentences and exit statuses on both builds"
          % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
