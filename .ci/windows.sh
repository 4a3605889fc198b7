#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build: qvkconv.exe, qvkprep.exe and qvkview.exe cross-built
# with MinGW-w64 into build-win/ (the decoders from Debian's sources, which
# ./deps.sh test fetches), packed into the release zip, and the end-to-end
# tests run on the zip's programs under Wine from a native build of the tests
# (build-win/host/).
# Needs g++-mingw-w64-x86-64-posix, wine64 and groff besides the native
# build's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-8}

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build-win -j"$jobs"

# Linked statically: the programs may need the system's DLLs only.
for program in qvkconv qvkprep qvkview; do
  dlls=$(x86_64-w64-mingw32-objdump -p build-win/$program.exe | awk '/DLL Name:/ { print $3 }')
  echo "$program.exe imports:" $dlls
  if echo "$dlls" | grep -viqE '^(kernel32|msvcrt|user32|advapi32|shell32)\.dll$'; then
      echo "$program.exe needs a DLL that Windows does not have" >&2
      exit 1
  fi
done

# The zip, and exactly the files it should hold.
rm -f build-win/qvkconv-*-windows-x86_64.zip
(cd build-win && cpack)
zips=(build-win/qvkconv-*-windows-x86_64.zip)
[ ${#zips[@]} -eq 1 ] || { echo "expected one zip, found: ${zips[*]}" >&2; exit 1; }
zip=${zips[0]}
top=$(basename "$zip" .zip)
expected=$(printf "$top/%s\n" LICENSE.txt README.txt qvkconv.exe qvkconv.html qvkprep.exe qvkprep.html \
             qvkview.exe qvkview.html | sort)
listed=$(unzip -Z1 "$zip" | sort)
if [ "$listed" != "$expected" ]; then
    echo "$zip holds:" >&2; echo "$listed" >&2
    echo "expected:" >&2; echo "$expected" >&2
    exit 1
fi
echo "$zip holds what it should:"; echo "$listed"

# The tests run the program as a user gets it: from the unpacked zip.
rm -rf build-win/unpacked
unzip -q "$zip" -d build-win/unpacked
cmake -S . -B build-win/host -DQVK_WINDOWS_QVKCONV="$PWD/build-win/unpacked/$top/qvkconv.exe" \
  -DQVK_WINDOWS_TOOLS="$PWD/build-win/unpacked/$top"
cmake --build build-win/host -j"$jobs"
ctest --test-dir build-win/host -L windows --output-on-failure
# The tests and table cases that only POSIX systems can show, with their
# reasons (gtest prints a skipped test's reason the line after "Skipped").
echo "Passed over on the Windows build:"
awk '/NOTE *\]/ { sub(/^.*NOTE *\] */, ""); print "  " $0 }
     /: Skipped$/ { getline reason; getline name; sub(/^\[  SKIPPED \] /, "", name); sub(/ \(.*$/, "", name)
                    print "  " name ": " reason }' build-win/host/Testing/Temporary/LastTest*.log | sort -u
