#!/bin/sh
# Signs one Windows executable in place with Authenticode (SHA-256), as the
# build's signing step for the exe, the uninstaller and the installer.
#   sign.sh OSSLSIGNCODE CERT.p12 PASSWORD_FILE TIMESTAMP_URL|- FILE
# A time-stamp URL of "-" means no time stamp.
set -eu
osslsigncode=$1 cert=$2 password_file=$3 timestamp_url=$4 file=$5
signed="$file.signing"
rm -f "$signed"
set -- sign -pkcs12 "$cert" -readpass "$password_file" -h sha256 -n Tessavo -in "$file" -out "$signed"
if [ "$timestamp_url" != - ]; then
  set -- "$@" -ts "$timestamp_url"
fi
if ! "$osslsigncode" "$@" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  exit 1
fi
rm -f "$signed.log"
mv -f "$signed" "$file"
