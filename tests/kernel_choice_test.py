"""The x86-64 selector on processors without some features, under qemu's
models of them: each model gets the best kernel it can run, and the digest
tests pass there.

    kernel_choice_test.py QEMU DIGEST_TESTS
"""
import subprocess
import sys

# qemu's processor model, and the kernel the selector must choose on it.
# (qemu runs no SHA-NI, so the models that have it in silicon get bmi2.)
CASES = [
    ("qemu64", "sse2"),  # SSE2 only, the x86-64 baseline
    ("Nehalem", "sse2"),  # SSSE3 and SSE4, no BMI
    ("Haswell", "bmi2"),  # BMI1 and BMI2, no SHA
]


def main():
    qemu, digest_tests = sys.argv[1:3]
    failed = 0
    for model, kernel in CASES:
        run = subprocess.run([qemu, "-cpu", model, digest_tests,
                              "--gtest_filter=Sha1.*:Md5Sha1.*"],
                             capture_output=True, text=True, check=False)
        chosen = [line.split()[2] for line in run.stdout.splitlines()
                  if line.startswith("MD5/SHA-1 kernel: ")]
        if chosen != [kernel] or run.returncode != 0:
            print(f"-cpu {model}: chose {chosen}, wanted {kernel}; status {run.returncode}")
            print(run.stdout[-2000:], run.stderr[-2000:])
            failed = 1
        else:
            print(f"-cpu {model}: {kernel}, the tests pass")
    return failed


if __name__ == "__main__":
    sys.exit(main())
