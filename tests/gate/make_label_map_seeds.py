"""Writes the seeds of the label map fuzz target (tests/gate/label_map_corpus):
a byte for the width less one, a byte for the number of values less one,
then the pixels row by row (each taken modulo the number of values plus
one): noise of a few values, filled shapes, a diagonal checkerboard, and
every value a pixel at a time.

    /usr/bin/python3 tests/gate/make_label_map_seeds.py
"""
import os

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(name, width, values, pixels):
    with open(os.path.join(HERE, "label_map_corpus", name), "wb") as f:
        f.write(bytes([width - 1, values - 1]) + pixels.astype(np.uint8).tobytes())


def main():
    os.makedirs(os.path.join(HERE, "label_map_corpus"), exist_ok=True)
    rng = np.random.default_rng(1)
    seed("noise_3_values", 24, 3, rng.integers(0, 4, (20, 24)) * (rng.random((20, 24)) < 0.6))
    shapes = np.zeros((30, 40), np.uint8)
    cv2.circle(shapes, (12, 14), 9, 1, -1)
    cv2.rectangle(shapes, (20, 3), (38, 12), 2, -1)
    cv2.line(shapes, (0, 29), (39, 18), 3, 1)
    seed("shapes", 40, 3, shapes)
    seed("checkerboard", 9, 1, np.indices((8, 9)).sum(axis=0) % 2)
    seed("every_value", 16, 16, np.arange(16 * 17) % 17)


if __name__ == "__main__":
    main()
