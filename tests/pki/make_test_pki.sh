#!/usr/bin/env bash
# Makes the tests' own certificates in DIR: a test CA, a server certificate for
# 127.0.0.1 and localhost signed by it, one signed by it for another name, and
# a second CA with a server certificate the program must not trust.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
days=3650
ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days $days \
    -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    2>/dev/null
}
leaf() { # name ca san
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
    -days $days -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
ca ca "Tessavo Test CA"
ca other-ca "Tessavo Untrusted CA"
leaf server ca "IP:127.0.0.1,DNS:localhost"
leaf wrong-host ca "DNS:wrong-host.invalid"
leaf untrusted other-ca "IP:127.0.0.1,DNS:localhost"
