#!/usr/bin/env bash
# scripts/check_includes.sh: each engine folder X is entered only through its door X/X.h.
#
# A file outside X that includes another header of X fails the check, unless the pair
# "file header" stands in scripts/include_allow.txt. That list only shrinks: an entry no
# longer needed fails too, so it is deleted as soon as its include goes, and sim, net and
# render may have no entries at all. Unit tests under tests/X may include X's rooms. The core
# includes no other engine folder, and no subsystem includes the program's top layer (app/).
set -euo pipefail
cd "$(dirname "$0")/.."
allow=scripts/include_allow.txt
[ -f "$allow" ] || : >"$allow"
status=0
git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^build' |
  xargs grep -H '^#include "' 2>/dev/null |
  awk -v allow="$allow" '
    BEGIN {
      split("app core script world render sim net audio platform", f, " ")
      for (i in f) folder[f[i]] = 1
      split("sim net render", s, " ")
      for (i in s) strict[s[i]] = 1
      doors["audio/audio.h"] = doors["audio/driver.h"] = doors["platform/platform.h"] = doors["platform/gfx/device.h"] = doors["platform/gfx/recording_device.h"] = doors["app/engine_interface.h"] = 1
      # Test helpers under tests/ are included by the same folder-relative names.
      while (("git ls-files tests" | getline line) > 0) { sub(/^tests\//, "", line); testfile[line] = 1 }
      while ((getline line < allow) > 0)
        if (line != "" && substr(line, 1, 1) != "#") allowed[line] = 1
      fail = 0
    }
    {
      file = $0; sub(/:.*/, "", file)
      header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
      target = header; sub(/\/.*/, "", target)
      if (!(target in folder) || (header in testfile)) next
      owner = file; sub(/\/.*/, "", owner)
      if (owner == target) next
      if (owner == "tests") { t = file; sub(/^tests\//, "", t); sub(/\/.*/, "", t); if (t == target) next }
      if (owner == "core" && target != "platform") { print "core reaches up: " file " includes " header; fail = 1; next }
      if (target == "app" && (owner in folder)) { print "a subsystem includes the program: " file " includes " header; fail = 1; next }
      if (header == target "/" target ".h" || (header in doors)) next
      key = file " " header
      if (key in allowed) {
        used[key] = 1
        if (target in strict) { print target " is entered only through its door: " key; fail = 1 }
        next
      }
      print "past the door of " target ": " file " includes " header " (include " target "/" target ".h)"; fail = 1
    }
    END {
      n = 0
      for (k in allowed) { n++; if (!(k in used)) { print "stale entry in " allow " (delete it): " k; fail = 1 } }
      print "include check: " n " allowed includes past a door remain"
      exit fail
    }' || status=$?
exit $status
