#!/usr/bin/env python3
"""Writes the module's own vector files, in the Wycheproof files' form:

  rsa_pss_odd_sizes_test.json   PSS (SHA-256, MGF1 SHA-256) under moduli of
                                2047 and 2049 bits, where the encoding is
                                one bit and one byte shorter than the modulus
  rsa_pkcs1_hashes_test.json    PKCS#1 v1.5 under SHA-1, SHA-256 and
                                RIPEMD-160, with faulty encodings
  rsa_limits_test.json          PKCS#1 v1.5 under keys at libcrypto's limits:
                                above 3072 bits, an exponent above 64 bits
                                is never verified
  dsa_limits_test.json          DSA with q of 160 bits, and of 192 bits,
                                a size libcrypto never verifies with

Keys and signatures are made here (seeded, so a rerun gives the same files),
the private operation on encodings of our own, so that faulty ones can be
signed too; `openssl asn1parse` writes each key's DER. Run once; the
files are kept in the repository and the tests only read them.
"""
import hashlib
import json
import os
import random
import subprocess
import tempfile

HASHES = {"SHA-1": "sha1", "SHA-256": "sha256", "RIPEMD-160": "ripemd160"}
DIGEST_INFO = {
    "SHA-1": "3021300906052b0e03021a05000414",
    "SHA-256": "3031300d060960864801650304020105000420",
    "RIPEMD-160": "3021300906052b2403020105000414",
}
rng = random.Random(17)


def is_probable_prime(n):
    if n % 2 == 0:
        return n == 2
    d, r = n - 1, 0
    while d % 2 == 0:
        d, r = d // 2, r + 1
    for _ in range(40):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def prime(bits, e):
    # The top two bits set, so that the product has the bits of both.
    while True:
        p = rng.getrandbits(bits) | (3 << (bits - 2)) | 1
        if (p - 1) % e and is_probable_prime(p):
            return p


def make_key(bits, e=65537):
    p, q = prime((bits + 1) // 2, e), prime(bits // 2, e)
    n = p * q
    assert n.bit_length() == bits
    d = pow(e, -1, (p - 1) * (q - 1))
    return {"n": n, "e": e, "d": d, "der": spki(f"""[algorithm]
oid=OID:rsaEncryption
parameters=NULL
[key]
n=INTEGER:0x{n:x}
e=INTEGER:0x{e:x}
""", "SEQUENCE:key")}


def spki(sections, key):
    """The SubjectPublicKeyInfo, encoded by openssl from the integers."""
    conf = f"""asn1=SEQUENCE:spki
[spki]
algorithm=SEQUENCE:algorithm
key=BITWRAP,{key}
""" + sections
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "spki.conf")
        with open(path, "w") as f:
            f.write(conf)
        der = os.path.join(tmp, "spki.der")
        subprocess.run(["openssl", "asn1parse", "-genconf", path, "-out", der, "-noout"],
                       check=True, capture_output=True)
        with open(der, "rb") as f:
            return f.read().hex()


def digest(name, data):
    return hashlib.new(HASHES[name], data).digest()


def mgf1(name, seed, length):
    out = b""
    counter = 0
    while len(out) < length:
        out += digest(name, seed + counter.to_bytes(4, "big"))
        counter += 1
    return out[:length]


def pss_encode(msg, em_bits, salt, name="SHA-256", trailer=0xBC, separator=0x01,
               top_bits=False):
    m_hash = digest(name, msg)
    h_len = len(m_hash)
    em_len = (em_bits + 7) // 8
    h = digest(name, bytes(8) + m_hash + salt)
    db = bytes(em_len - len(salt) - h_len - 2) + bytes([separator]) + salt
    masked = bytearray(a ^ b for a, b in zip(db, mgf1(name, h, len(db))))
    unused = 8 * em_len - em_bits
    masked[0] &= 0xFF >> unused
    if top_bits:
        masked[0] |= 0x80 >> (unused - 1)
    return bytes(masked) + h + bytes([trailer])


def sign(key, em):
    k = (key["n"].bit_length() + 7) // 8
    m = int.from_bytes(em, "big")
    assert m < key["n"]
    return pow(m, key["d"], key["n"]).to_bytes(k, "big").hex()


def group(key, sha, tests, mgf=None):
    g = {"type": "RsaVerify", "sha": sha,
         "publicKey": {"modulus": key["n"].to_bytes(key["n"].bit_length() // 8 + 1, "big").hex(),
                       "publicExponent": "010001"},
         "publicKeyDer": key["der"], "tests": tests}
    if mgf:
        g["mgf"], g["mgfSha"] = "MGF1", mgf
    return g


def numbered(groups):
    tc = 0
    for g in groups:
        for t in g["tests"]:
            tc += 1
            t["tcId"] = tc
    return tc


def pss_file():
    groups = []
    msg = b"the module's own vectors"
    for bits in (2047, 2049):
        key = make_key(bits)
        em_bits = bits - 1
        em_len = (em_bits + 7) // 8
        tests = []

        def case(comment, em, result, m=msg):
            tests.append({"comment": comment, "msg": m.hex(), "sig": sign(key, em),
                          "result": result, "flags": []})

        for s_len in (0, 20, 32, em_len - 32 - 2):
            case(f"salt of {s_len} bytes", pss_encode(msg, em_bits, rng.randbytes(s_len)),
                 "valid")
        salt = rng.randbytes(32)
        case("another message", pss_encode(msg, em_bits, salt), "invalid", b"another")
        case("trailer 0xbb", pss_encode(msg, em_bits, salt, trailer=0xBB), "invalid")
        case("separator 0x02", pss_encode(msg, em_bits, salt, separator=0x02), "invalid")
        if 8 * em_len > em_bits:
            # The lowest bit above the encoding's bits, below the modulus.
            for _ in range(1000):
                em = pss_encode(msg, em_bits, rng.randbytes(32), top_bits=True)
                if int.from_bytes(em, "big") < key["n"]:
                    case("bit above the encoding's bits set", em, "invalid")
                    break
            else:
                raise SystemExit("no encoding below the modulus found")
        if em_len < (bits + 7) // 8:
            # A nonzero byte in front of an otherwise valid encoding, still
            # below the modulus.
            for _ in range(1000):
                em = pss_encode(msg, em_bits, rng.randbytes(32))
                if int.from_bytes(b"\x01" + em, "big") < key["n"]:
                    case("nonzero byte in front of the encoding", b"\x01" + em, "invalid")
                    break
            else:
                raise SystemExit("no encoding below the modulus found")
        groups.append(group(key, "SHA-256", tests, mgf="SHA-256"))
    count = numbered(groups)
    return {"algorithm": "RSASSA-PSS", "numberOfTests": count,
            "header": ["PSS signatures under moduli of 2047 and 2049 bits, the salt length "
                       "read from the signature."],
            "testGroups": groups}


def pkcs1_encode(msg, k, name, info=None, first=b"\x00\x01", pad=0xFF, ps_len=None):
    t = bytes.fromhex(info if info is not None else DIGEST_INFO[name]) + digest(name, msg)
    if ps_len is None:
        ps_len = k - len(t) - 3
    em = first + bytes([pad]) * ps_len + b"\x00" + t
    return em + bytes(k - len(em)) if len(em) < k else em


def pkcs1_file():
    groups = []
    msg = b"the module's own vectors"
    for bits in (2047, 2048):
        key = make_key(bits)
        k = (bits + 7) // 8
        for name in HASHES:
            tests = []

            def case(comment, em, result, m=msg):
                tests.append({"comment": comment, "msg": m.hex(), "sig": sign(key, em),
                              "result": result, "flags": []})

            other = "SHA-256" if name != "SHA-256" else "SHA-1"
            case("valid", pkcs1_encode(msg, k, name), "valid")
            case("another message", pkcs1_encode(msg, k, name), "invalid", b"another")
            case(f"digest info of {other}",
                 pkcs1_encode(msg, k, name, info=DIGEST_INFO[other][:-4] +
                              DIGEST_INFO[name][-4:]), "invalid")
            no_null = DIGEST_INFO[name].replace("0500", "")
            no_null = format(int(no_null[2:4], 16) - 2, "02x").join(
                [no_null[:2], no_null[4:6] + format(int(no_null[6:8], 16) - 2, "02x") +
                 no_null[8:]])
            case("digest info without NULL parameters",
                 pkcs1_encode(msg, k, name, info=no_null), "invalid")
            case("block type 2", pkcs1_encode(msg, k, name, first=b"\x00\x02"), "invalid")
            case("padding of 0xfe", pkcs1_encode(msg, k, name, pad=0xFE), "invalid")
            case("padding one byte short, a zero at the end",
                 pkcs1_encode(msg, k, name, ps_len=k - len(bytes.fromhex(DIGEST_INFO[name]))
                              - len(digest(name, msg)) - 4), "invalid")
            groups.append(group(key, name, tests))
    count = numbered(groups)
    return {"algorithm": "RSASSA-PKCS1-v1_5", "numberOfTests": count,
            "header": ["PKCS#1 v1.5 signatures under SHA-1, SHA-256 and RIPEMD-160."],
            "testGroups": groups}


def limits_file():
    groups = []
    msg = b"the module's own vectors"
    e65 = next(e for e in range(2**64 + 1, 2**64 + 1000, 2) if is_probable_prime(e))
    for bits, e, result, comment in (
            (3072, e65, "valid", "exponent of 65 bits under 3072 bits"),
            (4096, 2**64 - 59, "valid", "exponent of 64 bits under 4096 bits"),
            (4096, e65, "invalid", "exponent of 65 bits under 4096 bits: never verified")):
        key = make_key(bits, e)
        k = bits // 8
        tests = [{"comment": comment, "msg": msg.hex(), "sig": sign(key, pkcs1_encode(
            msg, k, "SHA-256")), "result": result, "flags": []}]
        g = group(key, "SHA-256", tests)
        g["publicKey"]["publicExponent"] = format(e, "x").zfill(18 if e > 2**64 else 16)
        groups.append(g)
    count = numbered(groups)
    return {"algorithm": "RSASSA-PKCS1-v1_5", "numberOfTests": count,
            "header": ["PKCS#1 v1.5 signatures under keys with large exponents."],
            "testGroups": groups}


def dsa_key(p_bits, q_bits):
    q = prime(q_bits, 1 << 62)
    while True:
        p = (rng.getrandbits(p_bits - q_bits) | (1 << (p_bits - q_bits - 1))) * q + 1
        if p.bit_length() == p_bits and is_probable_prime(p):
            break
    while True:
        g = pow(rng.randrange(2, p - 1), (p - 1) // q, p)
        if g > 1:
            break
    x = rng.randrange(1, q)
    y = pow(g, x, p)
    der = spki(f"""[algorithm]
oid=OID:1.2.840.10040.4.1
parameters=SEQUENCE:params
[params]
p=INTEGER:0x{p:x}
q=INTEGER:0x{q:x}
g=INTEGER:0x{g:x}
""", f"INTEGER:0x{y:x}")
    return {"p": p, "q": q, "g": g, "x": x, "y": y, "der": der}


def dsa_sign(key, msg, name="SHA-256"):
    q, half = key["q"], (key["q"].bit_length() + 7) // 8
    h = digest(name, msg)[:half]  # the leftmost bits, as many as q has
    z = int.from_bytes(h, "big")
    while True:
        k = rng.randrange(1, q)
        r = pow(key["g"], k, key["p"]) % q
        s = pow(k, -1, q) * (z + key["x"] * r) % q
        if r and s:
            return r.to_bytes(half, "big").hex() + s.to_bytes(half, "big").hex()


def dsa_limits_file():
    groups = []
    msg = b"the module's own vectors"
    for p_bits, q_bits, result in ((1024, 160, "valid"), (2048, 192, "invalid")):
        key = dsa_key(p_bits, q_bits)
        sig = dsa_sign(key, msg)
        tests = [{"comment": f"q of {q_bits} bits" + (": never verified" if result == "invalid"
                                                       else ""),
                  "msg": msg.hex(), "sig": sig, "result": result, "flags": []}]
        if result == "valid":
            tests.append({"comment": "another message", "msg": b"another".hex(), "sig": sig,
                          "result": "invalid", "flags": []})

        def hexed(v):
            return v.to_bytes(v.bit_length() // 8 + 1, "big").hex()

        groups.append({"type": "DsaP1363Verify", "sha": "SHA-256",
                       "publicKey": {"type": "DsaPublicKey", "keySize": p_bits,
                                     "p": hexed(key["p"]), "q": hexed(key["q"]),
                                     "g": hexed(key["g"]), "y": hexed(key["y"])},
                       "publicKeyDer": key["der"], "tests": tests})
    count = numbered(groups)
    return {"algorithm": "DSA", "numberOfTests": count,
            "header": ["DSA signatures with q of 160 and 192 bits."], "testGroups": groups}


here = os.path.dirname(os.path.abspath(__file__))
for name, doc in (("rsa_pss_odd_sizes_test.json", pss_file()),
                  ("rsa_pkcs1_hashes_test.json", pkcs1_file()),
                  ("rsa_limits_test.json", limits_file()),
                  ("dsa_limits_test.json", dsa_limits_file())):
    with open(os.path.join(here, name), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
