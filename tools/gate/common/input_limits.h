#pragma once
// How much of a stranger's file the tool takes before refusing it: every
// size, depth and count it reads is checked against these before it costs
// memory or time. Each has a command-line option that raises it (--help).
#include <cstddef>
#include <cstdint>

namespace orbelin_gate {

struct InputLimits {
    // Pixels of a frame or label map (width x height), read from the file's
    // header before any decoding: 64 Mi, far beyond any echo frame.
    uint64_t maxPixels = 64ull << 20;
    // Bytes of a structures file or JSON Lines file.
    uint64_t maxJsonBytes = 256ull << 20;
    // Outline points of one frame's structures.
    uint64_t maxPoints = 16ull << 20;
    // Sequences inside sequences in a DICOM file; real files nest a few deep.
    unsigned maxDicomDepth = 32;
    // Elements (items included) of a DICOM file, at every depth.
    uint64_t maxDicomElements = 1ull << 20;
    // Bytes a deflated DICOM data set inflates to.
    uint64_t maxInflatedBytes = 1ull << 30;
    // Segments of a DICOM Segmentation; a model outlines tens of structures.
    uint64_t maxSegments = 1024;
};

// The limits of this run: the defaults until the command line sets them,
// once, before any file is read.
const InputLimits& inputLimits();
void setInputLimits(const InputLimits& limits);

}  // namespace orbelin_gate
