"""The x86-64 selector on processors without some features, under qemu's
models of them, and on this machine's own processor: each gets the best
kernel and the best lane kernel it can run (here: by what the kernel's
/proc/cpuinfo reports, read apart from the selector's CPUID), and the
digest tests, the lanes' against the single stream among them, pass there.

    kernel_choice_test.py QEMU DIGEST_TESTS
"""
import subprocess
import sys

# qemu's processor model, the kernel the selector must choose on it,
# whether that kernel runs the CRC-32 in its loop (PCLMULQDQ), and the lane
# kernel. (qemu runs no SHA-NI and no AVX-512, so the models that have them
# in silicon get bmi2 and avx2.)
CASES = [
    ("qemu64", "sse2", False, "portable"),  # SSE2 only, the x86-64 baseline
    ("Nehalem", "sse2", False, "portable"),  # SSSE3 and SSE4, no BMI, no PCLMULQDQ
    ("Westmere", "sse2", True, "portable"),  # Nehalem with PCLMULQDQ, no AVX2
    ("Haswell", "bmi2", True, "avx2"),  # BMI1, BMI2 and AVX2, no SHA, no AVX-512
    # The same without the multiply, which the avx2 lanes fold each CRC-32
    # with (a virtual machine's choice: every processor with AVX2 has it).
    ("Haswell,-pclmulqdq", "bmi2", False, "portable"),
]
CRC_LOOP = ", with the CRC-32 in its loop"


def native_case():
    """("native", the best kernel for this processor, whether it has the
    CRC-32 in its loop), from the flags /proc/cpuinfo lists."""
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as f:
        flags = set()
        for line in f:
            if line.startswith("flags"):
                flags = set(line.split(":", 1)[1].split())
                break
    if {"sha_ni", "ssse3", "sse4_1"} <= flags:
        kernel = "sha-ni"
    elif {"ssse3", "bmi1", "bmi2"} <= flags:
        kernel = "bmi2"
    else:
        kernel = "sse2"
    if {"avx512f", "pclmulqdq", "vpclmulqdq"} <= flags:
        lanes = "avx512-clmul"
    elif "avx512f" in flags:
        lanes = "avx512"
    elif {"avx", "avx2"} <= flags:
        lanes = "avx2"
    else:
        lanes = "portable"
    return "native", kernel, "pclmulqdq" in flags, lanes


def main():
    qemu, digest_tests = sys.argv[1:3]
    failed = 0
    for model, kernel, crc_loop, lanes in [native_case(), *CASES]:
        under = [] if model == "native" else [qemu, "-cpu", model]
        run = subprocess.run([*under, digest_tests,
                              "--gtest_filter=Sha1.*:Md5Sha1.*:Md5Sha1Crc32.*:Md5Sha1Many.*"],
                             capture_output=True, text=True, check=False)
        lines = run.stdout.splitlines()
        chosen = [(line.split()[2], line.endswith(CRC_LOOP))
                  for line in lines if line.startswith("MD5/SHA-1 kernel: ")]
        chosen += [line.split()[2] for line in lines if line.startswith("Lane kernel: ")]
        wanted = [(kernel, crc_loop), lanes]
        if chosen != wanted or run.returncode != 0:
            print(f"{model}: chose {chosen}, wanted {wanted}; status {run.returncode}")
            print(run.stdout[-2000:], run.stderr[-2000:])
            failed = 1
        else:
            print(f"{model}: {kernel} and {lanes} lanes, the tests pass")
    return failed


if __name__ == "__main__":
    sys.exit(main())
