# SPDX-License-Identifier: Apache-2.0
"""The hostile manifest of bench/run (group H): an unauthenticated manifest
whose revocation work would grow with the product of its parts.

It carries one revocation list of LIST_BYTES whose covering certificate
names the trusted root key and the revocation tag (revoke updates) but
whose hash is wrong (items were added after signing) and whose signature is
garbage, and as many copies of one self-signed certificate with the
revocation field (revocation (revoke updates)) as fill the manifest to just
under its limit of 32 MiB. No key that the trust store knows signs
anything: the attacker's own key signs the manifest and its certificates.

Every certificate asks for a list of (revoke updates), so each one makes
the revocation check look at the forged list. The verification must fail
(the manifest proves nothing) and must finish in seconds.

  python3 bench/hostile.py BIN WORK [N]   makes WORK/h (one folder, one file)
                                          and WORK/h.manifest (N certificates,
                                          default as many as fit) with
                                          BIN/vesk2-sign
"""

import os
import subprocess
import sys

MIB = 1 << 20
MANIFEST_LIMIT = 32 * MIB
LIST_BYTES = 16 * MIB
# Room left for the body, the object certificate and the list's own parts.
SLACK = 64 * 1024
REVOKE_TAG = "(revoke updates)"


def _run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)


def _forge_list(crl, size):
    """The sequence `crl` (one item in list2, an RSA-PSS signature) grown to
    about `size` bytes by copies of that item with other hashes, and its
    signature value scrambled. Returns the new file bytes."""
    start = crl.index(b"(5:list2") + len(b"(5:list2")
    # (4:item(4:hash6:sha25632:DIGEST)19:TIME)
    item = crl[start:start + 81]
    if not (item.startswith(b"(4:item(4:hash6:sha25632:") and crl[start + 81:start + 83] == b"))"):
        sys.exit("unexpected revocation-list form")
    copies = max(1, (size - len(crl)) // len(item))
    digest_at = item.index(b"32:") + 3
    grown = bytearray()
    for i in range(copies):
        copy = bytearray(item)
        copy[digest_at:digest_at + 8] = i.to_bytes(8, "little")
        grown += copy
    forged = bytearray(crl[:start] + bytes(grown) + crl[start:])
    # The signature's value: the 256 bytes after "(7:rsa-pss256:"; scramble
    # them, keep the length.
    value = forged.rindex(b"(7:rsa-pss256:") + len(b"(7:rsa-pss256:")
    for i in range(value, value + 256):
        forged[i] ^= 0x5A
    return bytes(forged)


def make(bin_dir, work, root_key, count=None):
    """WORK/h and WORK/h.manifest with `count` certificates (default: as
    many as fit); returns the number of certificates."""
    sign = os.path.join(bin_dir, "vesk2-sign")
    folder = os.path.join(work, "h")
    parts = os.path.join(work, "h.parts")
    os.makedirs(os.path.join(folder, "docs"), exist_ok=True)
    os.makedirs(parts, exist_ok=True)
    with open(os.path.join(folder, "docs", "readme.txt"), "w") as out:
        out.write("hostile manifest\n")
    attacker = os.path.join(parts, "attacker.pem")
    if not os.path.exists(attacker):
        _run([sign, "key", "rsa", "--out", attacker])
    cert = os.path.join(parts, "self.cert")
    _run([sign, "cert", "--sign-key", attacker, "--subject-key", attacker + ".pub", "--tag",
          "(install)", "--not-before", "2025-01-01", "--not-after", "2070-12-31",
          "--revocation-tag", REVOKE_TAG, "--out", cert])
    small = os.path.join(parts, "small.crl")
    _run([sign, "crl", "--key", root_key, "--tag", REVOKE_TAG, "--not-before", "2025-01-01",
          "--not-after", "2070-12-31", "--revoke-key", attacker + ".pub", "--out", small])
    forged = os.path.join(parts, "forged.crl")
    with open(small, "rb") as f:
        list_bytes = _forge_list(f.read(), LIST_BYTES)
    with open(forged, "wb") as out:
        out.write(list_bytes)

    with open(cert, "rb") as f:
        pair = f.read()
    with open(cert + ".sig", "rb") as f:
        pair += f.read()
    if count is None:
        count = (MANIFEST_LIMIT - len(list_bytes) - SLACK) // len(pair)
    chain = os.path.join(parts, "chain")
    with open(chain, "wb") as out:
        out.write(pair * count)
    manifest = folder + ".manifest"
    _run([sign, "manifest", "--folder", folder, "--key", attacker, "--chain", chain, "--crl",
          forged, "--tag", "(install)", "--out", manifest])
    size = os.path.getsize(manifest)
    if size > MANIFEST_LIMIT:
        sys.exit("hostile manifest of %d bytes, over the limit" % size)
    with open(os.path.join(parts, "count"), "w") as out:
        out.write("%d\n" % count)
    return count


def certificate_count(work):
    """The number of certificates in WORK/h.manifest, as made."""
    with open(os.path.join(work, "h.parts", "count")) as f:
        return int(f.read())


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    keys = os.path.join(os.path.dirname(here), "examples", "keys")
    n = make(sys.argv[1], sys.argv[2], os.path.join(keys, "root.pem"),
             int(sys.argv[3]) if len(sys.argv) > 3 else None)
    print("%d certificates, manifest of %d bytes"
          % (n, os.path.getsize(os.path.join(sys.argv[2], "h.manifest"))))
