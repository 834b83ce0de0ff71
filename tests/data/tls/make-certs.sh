#!/bin/sh
# Makes the certificates of the tests' loopback TLS servers, valid from 2000 to 2126 so that a
# machine's clock never makes them expired or not yet valid:
#   ca.pem             a test certificate authority (its key is thrown away)
#   stranger.pem       another authority, which signed none of these: trusting it alone
#                      leaves the servers' certificates untrusted, with or without a system
#                      bundle
#   loopback.pem/.key  made out to 127.0.0.1 and localhost, signed by the test authority
#   othername.pem/.key made out to other.example only, signed by the test authority
# Run it in this folder to make them again.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/new"
: > "$dir/index.txt"
cat > "$dir/ca.cnf" <<CNF
[ ca ]
default_ca = test
[ test ]
dir = $dir
database = $dir/index.txt
new_certs_dir = $dir/new
serial = $dir/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[ any ]
commonName = supplied
[ authority ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
[ loopback ]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[ othername ]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example
CNF
echo 1000 > "$dir/serial"
sign() { # name, subject, extensions, issuer (an authority's name, or "self")
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$dir/$1.key" -out "$dir/$1.csr" -subj "/CN=$2"
    if [ "$4" = self ]; then
        by="-selfsign -keyfile $dir/$1.key"
    else
        by="-keyfile $dir/$4.key -cert $dir/$4.pem"
    fi
    openssl ca -batch -config "$dir/ca.cnf" -in "$dir/$1.csr" -out "$dir/$1.crt" \
        -startdate 20000101000000Z -enddate 21260101000000Z -extensions "$3" $by -notext
    openssl x509 -in "$dir/$1.crt" -out "$dir/$1.pem"
}
sign ca "VY.app test authority" authority self
sign stranger "VY.app stranger authority" authority self
sign loopback 127.0.0.1 loopback ca
sign othername other.example othername ca
for name in ca stranger loopback othername; do cp "$dir/$name.pem" .; done
cp "$dir/loopback.key" "$dir/othername.key" .
