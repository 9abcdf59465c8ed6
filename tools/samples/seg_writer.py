"""DICOM Segmentation objects written with pydicom, as a segmentation model
hands its output over: binary (one bit a pixel) or fractional (a byte a
pixel), each frame one segment on one source frame, named by its Derivation
Image Sequence.

A segment is given as (number, label, code) with code a (value, scheme,
meaning) triple of its Segmented Property Type, or None. A frame is given as
(segment number, source frame number or None, mask) with mask an HxW array,
non-zero inside (for a fractional segmentation: the fraction, 0 to the
maximum fractional value).

The object is complete as a viewer and a validator expect it: the shared
functional groups give the pixel size (from the source's ultrasound region)
and the plane's orientation, each frame its derivation, its segment and its
place in the two dimensions (segment, then the source frame as the temporal
position), the enhanced equipment module names what made it, and each
segment recommends the colour the tool's overlay draws its structure in
(a viewer picks colours of its own for a segment without one, and says so).
"""
import hashlib

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.numpy_handler import pack_bits
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, SegmentationStorage, generate_uid

ANATOMY = ("123037004", "SCT", "Anatomical Structure")  # the category of every segment here
MAX_FRACTION = 255

# sRGB of each structure label as the tool's overlay draws its outline
# (tools/gate/common/structure_names.cpp holds them as OpenCV's BGR), and of
# a label it does not know.
STRUCTURE_RGB = {
    1: (255, 165, 0),    # basal interventricular septum
    2: (255, 0, 255),    # anterior mitral leaflet
    3: (0, 255, 255),    # LV outflow tract
    4: (255, 60, 60),    # aortic sinus outer wall
    5: (140, 255, 140),  # interatrial septum
    6: (255, 255, 0),    # basal anterior septum
    7: (40, 140, 255),   # basal LV anterior wall
    8: (255, 140, 200),  # LA anterior wall
    9: (0, 200, 0),      # mitral valve
}
UNKNOWN_RGB = (170, 170, 170)

# The sRGB primaries adapted to D50, the white of the profile connection
# space DICOM's CIELab values are in, with the Bradford transform (rows: X,
# Y, Z), as the tool's sRGB profile gives them (tools/gate/outputs/srgb_profile.cpp).
SRGB_TO_PCS_XYZ = np.array([[0.4360747, 0.3850649, 0.1430804],
                            [0.2225045, 0.7168786, 0.0606169],
                            [0.0139322, 0.0971045, 0.7141733]])
# Their white, D50 to their rounding: sRGB's greys stay neutral (a* = b* = 0).
PCS_WHITE = SRGB_TO_PCS_XYZ.sum(axis=1)


def dicom_cielab(rgb):
    """An 8-bit sRGB colour as DICOM's CIELab triplet: CIE L*a*b* relative
    to the profile connection space's D50 white, L* 0 to 100 scaled to 0 to
    0xFFFF, a* and b* -128 to 127 scaled to 0 to 0xFFFF (0 at 0x8080), as
    the ICC profile connection space encodes them."""
    c = np.asarray(rgb, dtype=float) / 255.0
    linear = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    t = SRGB_TO_PCS_XYZ @ linear / PCS_WHITE
    delta = 6.0 / 29.0
    f = np.where(t > delta ** 3, np.cbrt(t), t / (3 * delta * delta) + 4.0 / 29.0)
    lab = (116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2]))
    scaled = (lab[0] / 100.0, (lab[1] + 128.0) / 255.0, (lab[2] + 128.0) / 255.0)
    return [int(round(min(max(v, 0.0), 1.0) * 0xFFFF)) for v in scaled]


def structure_colours(segment_of_label):
    """{segment number: sRGB} for segments standing for structure labels."""
    return {segment: STRUCTURE_RGB.get(label, UNKNOWN_RGB) for label, segment in segment_of_label.items()}


def code_item(value, scheme, meaning):
    item = Dataset()
    item.CodeValue, item.CodingSchemeDesignator, item.CodeMeaning = value, scheme, meaning
    return item


def _segment_item(number, label, code, rgb):
    item = Dataset()
    item.SegmentNumber = number
    item.SegmentLabel = label
    item.SegmentAlgorithmType = "AUTOMATIC"
    item.SegmentAlgorithmName = "synthetic"
    item.SegmentedPropertyCategoryCodeSequence = Sequence([code_item(*ANATOMY)])
    # A segment without a code of its own is still anatomy: the category stands in.
    item.SegmentedPropertyTypeCodeSequence = Sequence([code_item(*(code or ANATOMY))])
    item.RecommendedDisplayCIELabValue = dicom_cielab(rgb)
    return item


def _frame_item(source, segment, source_frame):
    ref = Dataset()
    ref.ReferencedSOPClassUID = source.SOPClassUID
    ref.ReferencedSOPInstanceUID = source.SOPInstanceUID
    if source_frame is not None:
        ref.ReferencedFrameNumber = source_frame
    ref.PurposeOfReferenceCodeSequence = Sequence(
        [code_item("121322", "DCM", "Source image for image processing operation")])
    derivation = Dataset()
    derivation.SourceImageSequence = Sequence([ref])
    derivation.DerivationCodeSequence = Sequence([code_item("113076", "DCM", "Segmentation")])
    content = Dataset()
    content.DimensionIndexValues = [segment] if source_frame is None else [segment, source_frame]
    if source_frame is not None:
        content.TemporalPositionIndex = source_frame
    identification = Dataset()
    identification.ReferencedSegmentNumber = segment
    item = Dataset()
    item.DerivationImageSequence = Sequence([derivation])
    item.FrameContentSequence = Sequence([content])
    item.SegmentIdentificationSequence = Sequence([identification])
    return item


def _source_spacing_mm(source):
    """The source's pixel size in mm, row spacing then column spacing: its
    2-D tissue region's (calibrated in cm), else its Pixel Spacing."""
    for region in getattr(source, "SequenceOfUltrasoundRegions", []):
        if region.RegionSpatialFormat == 1 and region.RegionDataType == 1 and region.PhysicalUnitsXDirection == 3:
            return [float(region.PhysicalDeltaY) * 10.0, float(region.PhysicalDeltaX) * 10.0]
    return [float(v) for v in source.PixelSpacing] if "PixelSpacing" in source else None


def _shared_groups(source):
    """Pixel Measures and Plane Orientation, the same for every frame."""
    shared = Dataset()
    spacing = _source_spacing_mm(source)
    if spacing is not None:
        measures = Dataset()
        measures.PixelSpacing = [f"{v:.10g}" for v in spacing]
        shared.PixelMeasuresSequence = Sequence([measures])
    orientation = Dataset()
    # Rows run along the image's x, columns down its y: the frame's own plane.
    orientation.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    shared.PlaneOrientationSequence = Sequence([orientation])
    return shared


def _dimensions(ds, organization_uid, multi_frame_source):
    """The frames are ordered by segment, then (for a multi-frame source) by
    the source frame they segment, held as the frame's temporal position."""
    organization = Dataset()
    organization.DimensionOrganizationUID = organization_uid
    ds.DimensionOrganizationSequence = Sequence([organization])
    indexes = [(0x0062000B, 0x0062000A, "Segment")]  # Referenced Segment Number in Segment Identification
    if multi_frame_source:
        indexes.append((0x00209128, 0x00209111, "Source frame"))  # Temporal Position Index in Frame Content
    items = []
    for pointer, group, label in indexes:
        item = Dataset()
        item.DimensionOrganizationUID = organization_uid
        item.DimensionIndexPointer = pointer
        item.FunctionalGroupPointer = group
        item.DimensionDescriptionLabel = label
        items.append(item)
    ds.DimensionIndexSequence = Sequence(items)


def seg_dataset(source, segments, frames, fractional=False, colours=None):
    """A segmentation of the pydicom dataset `source`; `colours` gives a
    segment's sRGB by its number (see structure_colours), the colour of an
    unknown structure where it gives none."""
    masks = [np.asarray(mask) for _, _, mask in frames]
    digest = hashlib.sha256(source.SOPInstanceUID.encode() + b"".join(m.tobytes() for m in masks)).hexdigest()

    def uid(role):
        return generate_uid(entropy_srcs=[digest, role])

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SegmentationStorage
    meta.MediaStorageSOPInstanceUID = uid("instance")
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = SegmentationStorage, meta.MediaStorageSOPInstanceUID
    for keyword in ("PatientName", "PatientID", "StudyInstanceUID", "ContentDate"):
        if keyword in source:
            setattr(ds, keyword, getattr(source, keyword))
    ds.SeriesInstanceUID = uid("series")
    ds.Modality = "SEG"
    ds.SeriesNumber, ds.InstanceNumber = 900, 1
    ds.ImageType = ["DERIVED", "PRIMARY"]
    ds.ContentLabel = "STRUCTURES"
    ds.ContentDescription = "Cardiac structures outlined by a segmentation model"
    ds.ContentCreatorName = "Synthetic^Model"
    ds.ContentTime = "000000"
    ds.Manufacturer = "synthetic"
    ds.ManufacturerModelName = "synthetic segmentation"
    ds.DeviceSerialNumber = "0"
    ds.SoftwareVersions = "1"
    for keyword in ("PatientBirthDate", "PatientSex", "StudyDate", "StudyTime", "ReferringPhysicianName",
                    "StudyID", "AccessionNumber"):
        setattr(ds, keyword, getattr(source, keyword, ""))
    ds.SegmentationType = "FRACTIONAL" if fractional else "BINARY"
    if fractional:
        ds.SegmentationFractionalType = "PROBABILITY"
        ds.MaximumFractionalValue = MAX_FRACTION
    colours = colours or {}
    ds.SegmentSequence = Sequence([_segment_item(*s, colours.get(s[0], UNKNOWN_RGB)) for s in segments])
    ref_series = Dataset()
    ref_series.SeriesInstanceUID = source.SeriesInstanceUID
    ref_instance = Dataset()
    ref_instance.ReferencedSOPClassUID, ref_instance.ReferencedSOPInstanceUID = source.SOPClassUID, source.SOPInstanceUID
    ref_series.ReferencedInstanceSequence = Sequence([ref_instance])
    ds.ReferencedSeriesSequence = Sequence([ref_series])
    ds.SharedFunctionalGroupsSequence = Sequence([_shared_groups(source)])
    _dimensions(ds, uid("dimensions"), multi_frame_source=any(k is not None for _, k, _ in frames))
    ds.PerFrameFunctionalGroupsSequence = Sequence([_frame_item(source, s, k) for s, k, _ in frames])
    ds.NumberOfFrames = len(frames)
    ds.Rows, ds.Columns = masks[0].shape
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.LossyImageCompression = "00"
    if fractional:
        ds.BitsAllocated, ds.BitsStored, ds.HighBit = 8, 8, 7
        data = np.stack(masks).astype(np.uint8).tobytes()
    else:
        ds.BitsAllocated, ds.BitsStored, ds.HighBit = 1, 1, 0
        # The frames' bits run on from one frame to the next, unpadded.
        data = pack_bits((np.stack(masks) != 0).astype(np.uint8).ravel())
    ds.PixelRepresentation = 0
    ds.PixelData = data + b"\0" * (len(data) % 2)
    ds["PixelData"].VR = "OB"
    return ds


def label_map_frames(label_maps, segment_of_label, source_frames=None):
    """(segment, source frame, mask) for each label of each label map that
    `segment_of_label` names, segment by segment; `source_frames` gives each
    map's source frame number (None: a single-frame source)."""
    source_frames = source_frames or [None] * len(label_maps)
    frames = []
    for label, segment in sorted(segment_of_label.items(), key=lambda kv: kv[1]):
        for labels, k in zip(label_maps, source_frames):
            mask = labels == label
            if mask.any():
                frames.append((segment, k, mask))
    return frames


def write_seg(path, source, segments, frames, **kwargs):
    seg_dataset(source, segments, frames, **kwargs).save_as(str(path), write_like_original=False)
