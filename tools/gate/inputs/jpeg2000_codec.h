#pragma once
// A JPEG 2000 decoder for DCMTK's codec list, on OpenJPEG: DCMTK itself
// has no free JPEG 2000 codec. It decodes the two JPEG 2000 transfer
// syntaxes (lossless only, and lossless or lossy) to uncompressed pixels,
// a frame at a time, so that DCMTK's image reading takes such files as it
// takes any other compressed one.

namespace orbelin_gate {

// Adds the decoder to DCMTK's process-wide codec list (once, by setUpDcmtk).
void registerJpeg2000Decoder();

}  // namespace orbelin_gate
