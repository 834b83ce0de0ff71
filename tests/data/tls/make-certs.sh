#!/bin/sh
# Makes the certificates of the tests' loopback TLS servers, valid from 2000 to 2126 so that a
# machine's clock never makes them expired or not yet valid:
#   ca.pem             a test certificate authority (its key is thrown away)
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
sign() { # name, subject, extensions, signing key (its own for the authority)
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$dir/$1.key" -out "$dir/$1.csr" -subj "/CN=$2"
    if [ "$1" = ca ]; then self=-selfsign; else self=; fi
    openssl ca -batch -config "$dir/ca.cnf" -in "$dir/$1.csr" -out "$dir/$1.crt" \
        -startdate 20000101000000Z -enddate 21260101000000Z -extensions "$3" \
        -keyfile "$dir/ca.key" -cert "$dir/ca.pem" $self -notext
    openssl x509 -in "$dir/$1.crt" -out "$4"
}
sign ca "VY.app test authority" authority "$dir/ca.pem"
cp "$dir/ca.pem" ca.pem
sign loopback 127.0.0.1 loopback loopback.pem
sign othername other.example othername othername.pem
cp "$dir/loopback.key" loopback.key
cp "$dir/othername.key" othername.key
