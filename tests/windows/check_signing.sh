#!/usr/bin/env bash
# Signs a Windows build with a throw-away certificate and checks the
# signatures: scripts/build-windows, given a PKCS#12 certificate, its
# password file and a time-stamp server by environment variables, builds the
# packages into a folder of their own; the exe (as staged and in the zip),
# the installer and the uninstaller it installs must then verify against
# that certificate, time-stamped by a server of the test's own on 127.0.0.1.
# The uninstaller is only reachable by installing, which happens under Wine
# in a folder of its own (and is undone).
#   check_signing.sh SOURCE WORK VERSION   (WINEPREFIX names the tests' prefix)
set -euo pipefail
source_dir=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
cd "$work"
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; true; }
trap cleanup EXIT

# The signer and the time-stamp authority, each its own self-signed root.
openssl req -x509 -newkey rsa:2048 -nodes -keyout signer-key.pem -out signer.pem -days 2 \
  -subj "/CN=Tessavo throw-away signer" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl rand -hex 16 >password.txt
openssl pkcs12 -export -inkey signer-key.pem -in signer.pem -out signer.p12 -passout file:password.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa-key.pem -out tsa.pem -days 2 \
  -subj "/CN=Tessavo throw-away time stamps" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
echo 01 >tsa-serial
cat >tsa.cnf <<CONFIG
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa-serial
crypto_device = builtin
signer_cert = $work/tsa.pem
signer_key = $work/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
CONFIG
python3 "$here/timestamp_server.py" tsa.cnf port &
server_pid=$!
for _ in $(seq 1 100); do [ -f port ] && break; sleep 0.05; done
[ -f port ] || { echo "the time-stamp server did not start"; exit 1; }

TESSAVO_WINDOWS_BUILD_DIR="$work/build" TESSAVO_SIGN_CERT="$work/signer.p12" \
  TESSAVO_SIGN_PASSWORD_FILE="$work/password.txt" TESSAVO_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat port)/" \
  "$source_dir/scripts/build-windows" -DTESSAVO_BUILD_TESTS=OFF >build.log 2>&1 || { tail -30 build.log; exit 1; }

status=0
verify() {
  local name=$1 file=$2 out
  if out=$(osslsigncode verify -CAfile signer.pem -TSA-CAfile tsa.pem -in "$file" 2>&1) &&
    grep -q "Signature verification: ok" <<<"$out" && grep -q "Tessavo throw-away signer" <<<"$out" &&
    grep -q "Tessavo throw-away time stamps" <<<"$out"; then
    echo "signed and time-stamped: $name"
  else
    echo "NOT VERIFIED: $name"
    echo "$out" | tail -15
    status=1
  fi
}
verify "staged exe" build/packaging/windows/stage/tessavo.exe
mkdir unzipped && (cd unzipped && unzip -q "../build/tessavo-$version-win64.zip")
verify "exe in the zip" unzipped/tessavo.exe
verify installer "build/tessavo-$version-win64-setup.exe"

export WINEDEBUG=-all
folder='C:\tessavo-signing-check'
unix_folder="$WINEPREFIX/drive_c/tessavo-signing-check"
wine "build/tessavo-$version-win64-setup.exe" /S "/D=$folder"
verify "installed exe" "$unix_folder/tessavo.exe"
verify uninstaller "$unix_folder/uninstall.exe"
# In place (_?=) the uninstaller runs to its end before returning, and
# leaves only itself.
wine "$unix_folder/uninstall.exe" /S "_?=$folder"
rm -rf "$unix_folder"

[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
