#!/bin/sh
# Unpacks the native TGZ or DEB into a clean folder and runs the tools from
# there, so that a file missing from the package fails here:
#   check-native.sh <package .tar.gz or .deb> <version>
# Every tool answers --version; the library the tools load is the package's
# own; tesvora-hoteldb makes the demo hotel from the package's schema and
# seed, tesvora-settings reads it, tesvora-export exports the demo day from it.
# The Debian package's control data names the version and the libraries.
set -eu
package=$1
version=$2
fail() {
    echo "FAIL $*"
    exit 1
}
# Nothing from the build tree may help: no library path, no schema override.
unset LD_LIBRARY_PATH TESVORA_HOTEL_SCHEMA_SQL TESVORA_HOME
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
case $package in
*.deb)
    dpkg-deb -x "$package" "$work/unpacked" || fail "cannot unpack $package"
    prefix=$work/unpacked/usr
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "the package's version is not $version"
    depends=$(dpkg-deb -f "$package" Depends)
    for library in libsqlite3 libodbc libstdc++; do
        echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
    done
    echo "PASS the Debian package is version $version and depends on $depends"
    ;;
*)
    tar -xzf "$package" -C "$work/unpacked" || fail "cannot unpack $package"
    prefix=$work/unpacked
    ;;
esac

for tool in tesvora-export tesvora-settings tesvora-identity tesvora-hoteldb tesvora-schemadump; do
    [ -x "$prefix/bin/$tool" ] || fail "$tool is not in the package"
done
# Every program the package installs, the ones added later included.
for program in "$prefix"/bin/*; do
    tool=$(basename "$program")
    answer=$("$program" --version) || fail "$tool --version exits with $?"
    [ "$answer" = "$tool $version" ] || fail "$tool --version says '$answer'"
done
echo "PASS every tool answers --version with $version"

library=$(ldd "$prefix/bin/tesvora-export" | awk '/libNavisionExport/ { print $3 }')
case $library in
"$prefix"/*) echo "PASS tesvora-export loads $library" ;;
*) fail "tesvora-export loads the export library from '$library', not from the package" ;;
esac

for file in share/tesvora/hotel_schema.sql share/tesvora/demo/hotel/seed.sql \
    share/doc/tesvora/operator-guide.md share/doc/tesvora/UserId.Sys.sample; do
    [ -s "$prefix/$file" ] || fail "$file is not in the package"
done

cd "$work"
"$prefix/bin/tesvora-hoteldb" --database hotel.db --seed "$prefix/share/tesvora/demo/hotel" \
    >hoteldb.out 2>&1 || {
    cat hoteldb.out
    fail "tesvora-hoteldb cannot make the demo hotel from the package"
}
grep -q "schema $prefix/share/tesvora/hotel_schema.sql" hoteldb.out ||
    fail "tesvora-hoteldb did not take the package's schema: $(cat hoteldb.out)"
folder=$("$prefix/bin/tesvora-settings" get hsExportPathBookkeepingDay --database hotel.db)
[ "$folder" = out ] || fail "tesvora-settings reads '$folder'"
"$prefix/bin/tesvora-export" run --date 2014-11-05 --database hotel.db --out out --work . \
    >export.out 2>&1 || {
    cat export.out
    fail "tesvora-export run exits with $?"
}
[ -s out/BR051114.DAT ] && [ -s out/DB051114.DAT ] || fail "the demo day wrote no export files"
echo "PASS the demo day exported with the package's tools"
