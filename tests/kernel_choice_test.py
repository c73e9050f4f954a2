"""The x86-64 selector on processors without some features, under qemu's
models of them: each model gets the best kernel it can run, and the digest
tests pass there.

    kernel_choice_test.py QEMU DIGEST_TESTS
"""
import subprocess
import sys

# qemu's processor model, the kernel the selector must choose on it, and
# whether that kernel runs the CRC-32 in its loop (PCLMULQDQ). (qemu runs
# no SHA-NI, so the models that have it in silicon get bmi2.)
CASES = [
    ("qemu64", "sse2", False),  # SSE2 only, the x86-64 baseline
    ("Nehalem", "sse2", False),  # SSSE3 and SSE4, no BMI
    ("Haswell", "bmi2", True),  # BMI1 and BMI2, no SHA
    ("Haswell,-pclmulqdq", "bmi2", False),  # the same without the multiply
]
CRC_LOOP = ", with the CRC-32 in its loop"


def main():
    qemu, digest_tests = sys.argv[1:3]
    failed = 0
    for model, kernel, crc_loop in CASES:
        run = subprocess.run([qemu, "-cpu", model, digest_tests,
                              "--gtest_filter=Sha1.*:Md5Sha1.*:Md5Sha1Crc32.*"],
                             capture_output=True, text=True, check=False)
        chosen = [(line.split()[2], line.endswith(CRC_LOOP))
                  for line in run.stdout.splitlines()
                  if line.startswith("MD5/SHA-1 kernel: ")]
        if chosen != [(kernel, crc_loop)] or run.returncode != 0:
            print(f"-cpu {model}: chose {chosen}, wanted {[(kernel, crc_loop)]}; "
                  f"status {run.returncode}")
            print(run.stdout[-2000:], run.stderr[-2000:])
            failed = 1
        else:
            print(f"-cpu {model}: {kernel}, the tests pass")
    return failed


if __name__ == "__main__":
    sys.exit(main())
