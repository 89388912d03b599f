#!/usr/bin/env python3
"""Builds the benchmark corpus: text, program binaries, many small files and
one incompressible file, about 300 MB in all (sizes in MB as arguments)."""
import os
import random
import sys


def gather(roots, suffixes, limit):
    """Paths of readable regular files below roots, up to `limit` bytes."""
    found, total = [], 0
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if not name.endswith(suffixes) or os.path.islink(path) or not os.path.isfile(path):
                    continue
                size = os.path.getsize(path)
                if size == 0:
                    continue
                found.append(path)
                total += size
                if total >= limit:
                    return found
    return found


def fill(target_dir, sources, limit, fallback):
    """Copies sources (round after round) into target_dir until `limit` bytes."""
    os.makedirs(target_dir, exist_ok=True)
    written, round_no = 0, 0
    while written < limit:
        if not sources:
            sources = [None]
        for i, path in enumerate(sources):
            data = fallback(i) if path is None else open(path, "rb").read()
            data = data[: limit - written]
            sub = os.path.join(target_dir, "r%d" % round_no, "%03d" % (i % 200))
            os.makedirs(sub, exist_ok=True)
            name = os.path.basename(path) if path else "gen%d.txt" % i
            with open(os.path.join(sub, "%d_%s" % (i, name)), "wb") as out:
                out.write(data)
            written += len(data)
            if written >= limit:
                break
        round_no += 1
    return written


def main():
    out, text_mb, bin_mb, small_mb, noise_mb = sys.argv[1], *map(int, sys.argv[2:6])
    mb = 1024 * 1024
    rng = random.Random(1)
    words = "backup archive volume chunk restore folder mask schedule report server".split()

    def text_fallback(i):
        return (" ".join(rng.choice(words) for _ in range(20000)) + "\n").encode()

    text_sources = gather(["/usr/include", "/usr/share/doc", "/usr/share/perl5"], (".h", ".txt", ".pm", ".md", ""), 64 * mb)
    bin_sources = gather(["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/bin"], (".so", ".a", ""), 128 * mb)
    fill(os.path.join(out, "text"), text_sources, text_mb * mb, text_fallback)
    fill(os.path.join(out, "bin"), bin_sources, bin_mb * mb, lambda i: os.urandom(4096) * 16)

    small = os.path.join(out, "small")
    written, i = 0, 0
    while written < small_mb * mb:
        sub = os.path.join(small, "%03d" % (i % 500))
        os.makedirs(sub, exist_ok=True)
        size = rng.randint(200, 8000)
        data = text_fallback(i)[:size]
        with open(os.path.join(sub, "f%06d.txt" % i), "wb") as f:
            f.write(data)
        written += len(data)
        i += 1

    with open(os.path.join(out, "incompressible.bin"), "wb") as f:
        for _ in range(noise_mb):
            f.write(os.urandom(mb))


if __name__ == "__main__":
    main()
