"""Ultrasound DICOM files written with pydicom, the way an echo machine
stores a recording: single- or multi-frame, uncompressed or JPEG baseline,
grey, RGB or YBR, with the pixel size in the Sequence of Ultrasound Regions.

Frames are given as numpy arrays: HxW grey or HxWx3 BGR (OpenCV's order).
"""
import datetime
import hashlib

import cv2
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.sequence import Sequence
from pydicom.uid import (ExplicitVRLittleEndian, JPEGBaseline8Bit, UltrasoundImageStorage,
                         UltrasoundMultiFrameImageStorage, generate_uid)

# Sequence of Ultrasound Regions codes.
SPATIAL_2D = 1
DATA_TISSUE = 1
UNITS_CM = 3
FRAME_TIME_TAG = 0x00181063
JPEG_QUALITY = 90


def region(x0, y0, x1, y1, delta_x, delta_y=None, units=UNITS_CM, spatial=SPATIAL_2D, data=DATA_TISSUE,
           reference=None):
    """One calibrated region: bounds in pixels (inclusive), deltas in `units`
    per pixel; `reference` the reference pixel (for a 2-D region the probe
    face's centre) in pixels from the region's corner (x0, y0)."""
    item = Dataset()
    item.RegionSpatialFormat = spatial
    item.RegionDataType = data
    item.RegionFlags = 0
    item.RegionLocationMinX0, item.RegionLocationMinY0 = x0, y0
    item.RegionLocationMaxX1, item.RegionLocationMaxY1 = x1, y1
    if reference is not None:
        item.ReferencePixelX0, item.ReferencePixelY0 = (int(round(v)) for v in reference)
    item.PhysicalUnitsXDirection = units
    item.PhysicalUnitsYDirection = units
    item.PhysicalDeltaX = float(delta_x)
    item.PhysicalDeltaY = float(delta_x if delta_y is None else delta_y)
    return item


def _empty_type2(ds, keywords):
    """Attributes an image must carry even when unknown (Type 2): present and empty."""
    for keyword in keywords:
        setattr(ds, keyword, "")


def _ybr_full(bgr):
    """RGB to full-range YCbCr, rounded, as the image's colour model defines it."""
    b, g, r = (bgr[..., i].astype(np.float64) for i in range(3))
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128
    return np.clip(np.round(np.stack([y, cb, cr], axis=-1)), 0, 255).astype(np.uint8)


def _native_bytes(frame, photometric):
    if photometric == "MONOCHROME2":
        return frame.tobytes()
    if photometric == "RGB":
        return frame[..., ::-1].tobytes()
    ybr = _ybr_full(frame)
    if photometric == "YBR_FULL":
        return ybr.tobytes()
    # YBR_FULL_422: each pair of pixels is stored as Y Y Cb Cr, the chroma of
    # the pair averaged.
    pairs = ybr.reshape(ybr.shape[0], ybr.shape[1] // 2, 2, 3).astype(np.uint16)
    chroma = ((pairs[:, :, 0, 1:] + pairs[:, :, 1, 1:] + 1) // 2).astype(np.uint8)
    return np.concatenate([pairs[:, :, :, 0].astype(np.uint8), chroma], axis=-1).tobytes()


def _jpeg(frame, quality):
    ok, data = cv2.imencode(".jpg", frame, [cv2.IMWRITE_JPEG_QUALITY, quality])
    assert ok
    return data.tobytes()


def us_dataset(frames, photometric=None, jpeg=False, frame_time_ms=None, regions=(), pixel_data=True,
               jpeg_quality=JPEG_QUALITY, patient=("Synthetic^Loop", "SYNTHETIC")):
    """The dataset of an ultrasound image holding `frames`; one frame gives a
    single-frame image. The photometric interpretation defaults to
    MONOCHROME2 for grey frames and, for colour, RGB or (JPEG) YBR_FULL_422."""
    frames = [np.ascontiguousarray(f) for f in frames]
    colour = frames[0].ndim == 3
    if photometric is None:
        photometric = ("YBR_FULL_422" if jpeg else "RGB") if colour else "MONOCHROME2"
    multi = len(frames) > 1
    # The same frames give the same identifiers: a sample written again is the same file.
    digest = hashlib.sha256(b"".join(f.tobytes() for f in frames)).hexdigest()

    def uid(role):
        return generate_uid(entropy_srcs=[digest, role])

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = UltrasoundMultiFrameImageStorage if multi else UltrasoundImageStorage
    meta.MediaStorageSOPInstanceUID = uid("instance")
    meta.TransferSyntaxUID = JPEGBaseline8Bit if jpeg else ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID, ds.SeriesInstanceUID = uid("study"), uid("series")
    ds.Modality = "US"
    ds.PatientName, ds.PatientID = patient
    ds.ContentDate = datetime.date(2024, 1, 1).strftime("%Y%m%d")
    _empty_type2(ds, ("PatientBirthDate", "PatientSex", "StudyDate", "StudyTime", "ReferringPhysicianName",
                      "StudyID", "AccessionNumber", "PatientOrientation"))
    ds.BodyPartExamined = "HEART"  # unpaired: no laterality
    ds.SeriesNumber, ds.InstanceNumber = 1, 1
    ds.Manufacturer = "synthetic"
    ds.ImageType = ["ORIGINAL", "PRIMARY"]  # a scanner's own recording
    ds.Rows, ds.Columns = frames[0].shape[:2]
    ds.SamplesPerPixel = 3 if colour else 1
    ds.PhotometricInterpretation = photometric
    if colour:
        ds.PlanarConfiguration = 0
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
    if multi:
        ds.NumberOfFrames = len(frames)
        if frame_time_ms is not None:
            ds.FrameTime = f"{frame_time_ms:g}"
            ds.FrameIncrementPointer = FRAME_TIME_TAG
    if regions:
        ds.SequenceOfUltrasoundRegions = Sequence(list(regions))
    if pixel_data:
        if jpeg:
            ds.PixelData = encapsulate([_jpeg(f, jpeg_quality) for f in frames])
            ds["PixelData"].VR = "OB"
            ds["PixelData"].is_undefined_length = True
        else:
            data = b"".join(_native_bytes(f, photometric) for f in frames)
            ds.PixelData = data + b"\0" * (len(data) % 2)  # element values have even length
            ds["PixelData"].VR = "OB"
    return ds


def write_us_dicom(path, frames, **kwargs):
    us_dataset(frames, **kwargs).save_as(str(path), write_like_original=False)


def save_as_syntax(ds, path, syntax):
    """Write the dataset in another transfer syntax: implicit or explicit VR,
    big endian, deflated, or RLE (frames re-encoded)."""
    from pydicom.uid import (DeflatedExplicitVRLittleEndian, ExplicitVRBigEndian,
                             ImplicitVRLittleEndian, RLELossless)
    if syntax == RLELossless:
        ds.compress(RLELossless, encoding_plugin="pydicom")
        ds["PixelData"].VR = "OB"
    else:
        ds.file_meta.TransferSyntaxUID = syntax
        ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
        ds.is_little_endian = syntax != ExplicitVRBigEndian
        if syntax == ExplicitVRBigEndian and "PixelData" in ds:
            ds["PixelData"].VR = "OB"
    assert syntax in (DeflatedExplicitVRLittleEndian, ExplicitVRBigEndian, ImplicitVRLittleEndian,
                      ExplicitVRLittleEndian, RLELossless)
    ds.save_as(str(path), write_like_original=False)


def nest_sequences(ds, depth):
    """Hang `depth` sequences inside one another off the dataset (a chain of
    Referenced Series Sequences, one item each)."""
    inner = Dataset()
    inner.SeriesInstanceUID = "1.2.3"
    for _ in range(depth - 1):
        outer = Dataset()
        outer.ReferencedSeriesSequence = Sequence([inner])
        inner = outer
    ds.ReferencedSeriesSequence = Sequence([inner])
    return ds


# A private sequence after the pixel data, where raw bytes can be appended in tag order.
TAIL_SEQUENCE_TAG = (0x7FE1, 0x1001)


def dataset_bytes(ds):
    """The dataset's elements as explicit VR little endian bytes, without the meta header."""
    from pydicom.filebase import DicomBytesIO
    from pydicom.filewriter import write_dataset
    fp = DicomBytesIO()
    fp.is_little_endian, fp.is_implicit_VR = True, False
    write_dataset(fp, ds)
    return fp.getvalue()


def write_raw(path, file_meta, body, deflate=False):
    """A file of the given meta header and data set bytes (explicit VR little
    endian), deflated when asked: for files no toolkit would write."""
    import zlib
    from pydicom.filebase import DicomFileLike
    from pydicom.filewriter import write_file_meta_info
    from pydicom.uid import DeflatedExplicitVRLittleEndian
    meta = FileMetaDataset(file_meta)
    meta.TransferSyntaxUID = DeflatedExplicitVRLittleEndian if deflate else ExplicitVRLittleEndian
    if deflate:
        packer = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
        body = packer.compress(body) + packer.flush()
    with open(path, "wb") as f:
        f.write(b"\0" * 128 + b"DICM")
        fp = DicomFileLike(f)
        fp.is_little_endian, fp.is_implicit_VR = True, False
        write_file_meta_info(fp, meta)
        f.write(body)


def nested_sequence_bytes(depth):
    """`depth` sequences of undefined length inside one another, each in one
    item of undefined length, as explicit VR little endian bytes."""
    import struct
    group, element = TAIL_SEQUENCE_TAG
    opening = struct.pack("<HH2sHI", group, element, b"SQ", 0, 0xFFFFFFFF) + struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF)
    closing = struct.pack("<HHI", 0xFFFE, 0xE00D, 0) + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    return opening * depth + closing * depth
