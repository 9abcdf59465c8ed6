"""The same ultrasound frames stored JPEG-LS or JPEG 2000 compressed, for
testing the decoders against their uncompressed twins. pydicom cannot
encode either: JPEG-LS is written by DCMTK's dcmcjpls from the uncompressed
file, JPEG 2000 codestreams by OpenJPEG's opj_compress, encapsulated with
pydicom (one fragment per frame).
"""
import math
import os
import subprocess
import tempfile

import cv2
from pydicom.encaps import encapsulate

import dicom_writer

JPEG2000_LOSSLESS = "1.2.840.10008.1.2.4.90"
JPEG2000 = "1.2.840.10008.1.2.4.91"
# opj_compress's compression ratio for the lossy twins.
LOSSY_RATIO = 8
DEFAULT_RESOLUTIONS = 6


def write_jpeg_ls(uncompressed, path, near=None):
    """dcmcjpls: lossless, or near-lossless with every sample within `near` of the original."""
    args = ["dcmcjpls"] + (["+en", "+md", str(near)] if near is not None else ["+el"])
    subprocess.run(args + [str(uncompressed), str(path)], check=True, capture_output=True)


def _codestream(frame, lossy):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "f.pgm" if frame.ndim == 2 else "f.ppm")
        out = os.path.join(folder, "f.j2k")
        cv2.imwrite(source, frame)
        # OpenJPEG's default of six resolutions needs 32 pixels a side; small frames get fewer.
        resolutions = min(DEFAULT_RESOLUTIONS, int(math.log2(min(frame.shape[:2]))) + 1)
        args = ["opj_compress", "-i", source, "-o", out, "-n", str(resolutions)]
        if lossy:
            args += ["-I", "-r", str(LOSSY_RATIO)]  # the irreversible 9/7 wavelet
        subprocess.run(args, check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def jpeg2000_dataset(frames, lossy=False, **kwargs):
    """us_dataset's file with its frames as JPEG 2000 codestreams. Colour is
    stored with the codestream's colour transform (YBR_RCT lossless, YBR_ICT lossy)."""
    ds = dicom_writer.us_dataset(frames, **kwargs)
    ds.PixelData = encapsulate([_codestream(f, lossy) for f in frames])
    ds["PixelData"].VR = "OB"
    ds["PixelData"].is_undefined_length = True
    ds.file_meta.TransferSyntaxUID = JPEG2000 if lossy else JPEG2000_LOSSLESS
    if frames[0].ndim == 3:
        ds.PhotometricInterpretation = "YBR_ICT" if lossy else "YBR_RCT"
    if lossy:
        ds.LossyImageCompression = "01"
    return ds


def write_jpeg2000(path, frames, lossy=False, **kwargs):
    jpeg2000_dataset(frames, lossy, **kwargs).save_as(str(path), write_like_original=False)


def reference_jpeg2000(path):
    """OpenJPEG's own opj_decompress of each frame's codestream, as 8-bit BGR (or grey)."""
    import pydicom
    from pydicom.encaps import generate_pixel_data_frame
    ds = pydicom.dcmread(str(path))
    out = []
    with tempfile.TemporaryDirectory() as folder:
        for i, code in enumerate(generate_pixel_data_frame(ds.PixelData, int(ds.get("NumberOfFrames", 1)))):
            src, dst = os.path.join(folder, f"{i}.j2k"), os.path.join(folder, f"{i}.png")
            with open(src, "wb") as f:
                f.write(code)
            subprocess.run(["opj_decompress", "-i", src, "-o", dst], check=True, capture_output=True)
            out.append(cv2.imread(dst, cv2.IMREAD_UNCHANGED))
    return out
