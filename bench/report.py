#!/usr/bin/env python3
"""Turns the results scripts/bench collected into the tables of docs/performance.md:
the programs' medians over the alternating rounds, the engines alone and
fused, slicesum against its floor (MD5 alone), a cold run against a warm
one, the progress line's cost, the cost of a run on a tiny file, and
slicesum's peak resident memory."""
import argparse
import glob
import json
import os
import platform
import re
import statistics

MB = 1e6


def engine_rates(path):
    """Median bytes per second of each benchmark in a Google Benchmark JSON file."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["run_name"]: r["bytes_per_second"] for r in runs
            if r.get("aggregate_name") == "median"}


def openssl_rates(path):
    """Bytes per second of md5 and sha1 from `openssl speed -bytes 65536`."""
    rates = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"^(md5|sha1)\s+([\d.]+)k\s*$", line)
            if m:
                rates[m.group(1)] = float(m.group(2)) * 1000
    return rates


def program_medians(directory, pattern="round-*.json"):
    times = {}
    for path in sorted(glob.glob(os.path.join(directory, pattern))):
        with open(path) as f:
            for result in json.load(f)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
    rounds = min((len(t) for t in times.values()), default=0)
    return {name: statistics.median(t) for name, t in times.items()}, rounds


def spread(directory, name):
    """(slowest - fastest) / median of one program's runs, in percent: the noise."""
    times = []
    for path in glob.glob(os.path.join(directory, "round-*.json")):
        with open(path) as f:
            times += [t for r in json.load(f)["results"] if r["command"] == name for t in r["times"]]
    return 100 * (max(times) - min(times)) / statistics.median(times)


def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} logical cores, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dir", required=True, help="where scripts/bench left its results")
    parser.add_argument("--file", required=True, help="the file the programs hashed")
    parser.add_argument("--rss-kib", type=int, required=True, help="slicesum's peak resident set")
    args = parser.parse_args()

    size = os.path.getsize(args.file)
    medians, rounds = program_medians(args.dir)
    ours = medians["slicesum"]

    print(f"Machine: {machine()}")
    print(f"File: {size / 2**30:.2f} GiB of random bytes in the page cache; medians of {rounds} alternating rounds")
    print()
    print("| Program | Median time | Throughput | slicesum's speed relative to it |")
    print("|---|---|---|---|")
    terminal = {name: t for name, t in medians.items() if name.startswith("terminal: ")}
    by_kernel = {name[len("slicesum, kernel "):]: t for name, t in medians.items()
                 if name.startswith("slicesum, kernel ")}
    for name, seconds in medians.items():
        if name not in terminal and not name.startswith("slicesum, kernel "):
            print(f"| {name} | {seconds:.3f} s | {size / seconds / MB:.0f} MB/s | {seconds / ours:.2f}x |")

    engines = engine_rates(os.path.join(args.dir, "engines.json"))
    g_xor = engine_rates(os.path.join(args.dir, "md5_g_xor.json"))
    ossl = openssl_rates(os.path.join(args.dir, "openssl.txt"))
    crc = engines["BM_Crc32Engine"]
    print()
    print("| Engine, 64 KiB updates | Throughput |")
    print("|---|---|")
    kernels = [name[len("BM_Fused/"):] for name in engines if name.startswith("BM_Fused/")]
    rows = [
        ("MD5 (G as (x & z) + (y & ~z), shipped)", engines["BM_Md5"]),
        ("MD5 (G as y ^ (z & (x ^ y)))", g_xor["BM_Md5"]),
        ("CRC-32 through the program's layer", crc),
        ("CRC-32, zlib", engines["BM_Crc32Zlib"]),
        ("CRC-32, libdeflate", engines.get("BM_Crc32Libdeflate")),
    ]
    for label, kind in [("SHA-1", "BM_Sha1"), ("MD5 then SHA-1", "BM_Md5ThenSha1"),
                        ("MD5 and SHA-1 fused", "BM_Fused"),
                        ("the hashing pass per chunk (the three sums)", "BM_Pass")]:
        rows += [(f"{label}, {kernel}", engines.get(f"{kind}/{kernel}")) for kernel in kernels]
    rows += [
        ("openssl speed md5", ossl.get("md5")),
        ("openssl speed sha1", ossl.get("sha1")),
    ]
    for name, rate in rows:
        if rate:
            print(f"| {name} | {rate / MB:.0f} MB/s |")

    if by_kernel:
        md5sum = medians["md5sum alone"]
        best = by_kernel[kernels[0]]
        print()
        print("| Kernel | Fused against MD5 alone | Whole program, median | Against the best kernel | Against md5sum |")
        print("|---|---|---|---|---|")
        for kernel in kernels:
            t = by_kernel[kernel]
            print(f"| {kernel} | {engines[f'BM_Fused/{kernel}'] / engines['BM_Md5']:.3f} | {t:.3f} s "
                  f"| {t / best:.3f}x | {t / md5sum:.3f}x |")

    ours_rate = size / ours
    print()
    print(f"The floor is MD5 alone: slicesum runs at {ours_rate / ossl['md5']:.2f} of `openssl speed md5`"
          f" and at {ours_rate / engines['BM_Md5']:.2f} of the shipped MD5 engine alone.")
    for kernel in kernels:
        print(f"Fused against one after the other, {kernel}: "
              f"{engines[f'BM_Fused/{kernel}'] / engines[f'BM_Md5ThenSha1/{kernel}']:.2f}x.")
    unhardened = medians.get("slicesum, built without hardening")
    if unhardened:
        print(f"The hardening flags cost {100 * (ours / unhardened - 1):+.1f}% "
              f"(spread of the plain slicesum runs: {spread(args.dir, 'slicesum'):.1f}%).")
    print(f"Peak resident memory of slicesum: {args.rss_kib / 1024:.1f} MiB")

    cold, _ = program_medians(args.dir, "cold-*.json")
    warm, cold_rounds = program_medians(args.dir, "warm-*.json")
    if cold and warm:
        print()
        print(f"| slicesum, {cold_rounds} rounds | Median time |")
        print("|---|---|")
        print(f"| cold: page cache dropped before each run | {cold['cold']:.3f} s |")
        print(f"| warm: the file in the page cache | {warm['warm']:.3f} s |")
        print()
        print(f"Cold takes {cold['cold'] / warm['warm']:.3f}x warm.")

    windows, windows_rounds = program_medians(args.dir, "windows-*.json")
    if windows:
        native = windows["native"] - windows["native, 3 bytes"]
        wine = windows["wine"] - windows["wine, 3 bytes"]
        native_read = windows["read pass, native"]
        wine_read = windows["read pass, wine"] - windows["read pass, wine, 3 bytes"]
        print()
        print(f"| The same file, {windows_rounds} rounds | Median time | Without start-up |")
        print("|---|---|---|")
        for name, total, startup in [
                ("slicesum, native", windows["native"], windows["native, 3 bytes"]),
                ("slicesum.exe under Wine", windows["wine"], windows["wine, 3 bytes"]),
                ("read pass alone, native", native_read, None),
                ("read pass alone, under Wine", windows["read pass, wine"],
                 windows["read pass, wine, 3 bytes"])]:
            rest = f"{total - startup:.3f} s" if startup is not None else "-"
            print(f"| {name} | {total:.3f} s | {rest} |")
        print()
        print(f"Under Wine the Windows program takes {wine / native:.2f}x the native time, "
              f"start-up excluded; its reads take {wine_read - native_read:+.3f} s more.")

    forensic, forensic_rounds = program_medians(args.dir, "forensic-*.json")
    if forensic:
        print()
        print(f"| A cached 256 MiB file, one core, {forensic_rounds} rounds | Median time | md5deep -p against it |")
        print("|---|---|---|")
        for name in forensic:
            size = name.split(":")[0]
            deep = forensic.get(f"{size}: md5deep -p")
            against = f"{deep / forensic[name]:.2f}x" if deep and "md5deep" not in name else ""
            print(f"| {name} | {forensic[name]:.3f} s | {against} |")
    parts, parts_rounds = program_medians(args.dir, "parts-*.json")
    if parts:
        print()
        print(f"| 200,000 parts of one byte, one core, {parts_rounds} rounds | Median time |")
        print("|---|---|")
        for name in ["slicesum, to a pipe", "script, to a pipe", "slicesum, to a file"]:
            print(f"| {name} | {parts[name]:.3f} s |")
        print()
        print(f"To a pipe slicesum takes {parts['slicesum, to a pipe'] / parts['script, to a pipe']:.2f}x "
              "the script's time.")

    tiny_path = os.path.join(args.dir, "tiny.json")
    if os.path.exists(tiny_path):
        with open(tiny_path) as f:
            tiny = {r["command"]: r for r in json.load(f)["results"]}
        print()
        print("| A run on a file of 3 bytes, 2000 runs | Median | Mean |")
        print("|---|---|---|")
        for name in ["slicesum", "md5sum"]:
            print(f"| {name} | {tiny[name]['median'] * 1e3:.2f} ms | {tiny[name]['mean'] * 1e3:.2f} ms |")
        print()
        print(f"A run of slicesum costs {tiny['slicesum']['mean'] / tiny['md5sum']['mean']:.2f}x "
              "one of md5sum (means).")

    if terminal:
        shown = terminal["terminal: progress line"]
        quiet = terminal["terminal: standard error elsewhere"]
        print()
        print("| slicesum under script(1), standard output on its terminal | Median time |")
        print("|---|---|")
        print(f"| standard error on the terminal: the progress line is drawn | {shown:.3f} s |")
        print(f"| standard error to /dev/null: no progress line | {quiet:.3f} s |")
        print()
        print(f"The progress line costs {100 * (shown / quiet - 1):+.1f}% "
              f"(spread of the plain slicesum runs: {spread(args.dir, 'slicesum'):.1f}%).")


if __name__ == "__main__":
    main()
