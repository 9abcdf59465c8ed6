/*
 * orbelin_assess: what a sonographer checks before trusting a placed gate.
 *
 * A companion of liborbelin in its own shared library, liborbelin_assess.so.
 * OrbelinAssess takes the inputs of OrbelinPostProcess, makes that call once
 * (with the library's own code, linked in: the same result to the bit, and
 * the reason a call was refused or placed nothing), and checks the result
 * against the frame: is the gate inside the frame, inside the imaging sector,
 * inside the outflow tract, how deep, at what angle to the flow, how far
 * before the aortic valve; and it warns
 * about inputs that look wrong (a pixel size off by a unit, labels that are
 * no structure ids) and about a frame and outlines that do not belong
 * together (no imaging sector in the frame, outlines outside it or not
 * following its grey values or following them better moved, outlines too
 * small to be structures, ids
 * numbered from 0, structures of another view). The score is the library's
 * rating of the placement and asks none of this.
 *
 * Contract
 * --------
 * pixels ... points   as for OrbelinPostProcess (orbelin.h): read only, the
 *                     same bounds, the same refusals.
 * options             may be NULL (the defaults of OrbelinAssessDefaults).
 *                     Read only.
 * result              must not be NULL; every byte of it is written.
 *
 * Returns false only when result is NULL, options hold a value out of range
 * (a gate length outside 3 to 5 mm, an angle limit outside (0, 90] degrees,
 * labelCount outside 0 to ORBELIN_ASSESS_MAX_LABELS, a sector that is not
 * one), or the assessment ran
 * out of memory; result then says so in `outcome` ("failed") and `reason`
 * when it is not NULL. Otherwise true, whatever the library answered: that
 * answer is in served/placed/scored.
 *
 * Layout: fixed-size structs of 32-bit integers, doubles and NUL-terminated
 * char arrays, so that ctypes and other foreign-function layers read them
 * field by field. A number that may be missing is an OrbelinAssessNumber
 * (known = 0: no value; value is then 0). A yes/no check that may be
 * undecidable is an int32_t: 1 yes, 0 no, -1 (ORBELIN_ASSESS_UNKNOWN) not
 * decided. Texts are ASCII, cut at the array's size minus one.
 *
 * OrbelinAssessJson renders a result as one JSON object (the names and
 * values the command-line tool prints); see its comment. OrbelinAssessMany
 * makes many calls, and renders their results, in one.
 *
 * A recording's frames: the caller hands each frame's result's sector to
 * the next frame's options (hasSector, sector), and the fan is searched
 * once instead of on every frame.
 *
 * Threads: no function starts a thread, changes a process-wide setting or
 * keeps state between calls; calls from several threads at once are safe as
 * long as they do not share a result or a JSON buffer. No exception leaves a
 * call.
 */
#ifndef ORBELIN_ASSESS_H
#define ORBELIN_ASSESS_H

#include "orbelin.h"

#include <stddef.h>

#if defined(_WIN32)
#  if defined(ORBELIN_ASSESS_BUILDING)
#    define ORBELIN_ASSESS_API __declspec(dllexport)
#  else
#    define ORBELIN_ASSESS_API __declspec(dllimport)
#  endif
#else
#  define ORBELIN_ASSESS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ORBELIN_ASSESS_UNKNOWN (-1)
#define ORBELIN_ASSESS_MAX_LABELS 32
#define ORBELIN_ASSESS_MAX_WARNINGS 16
#define ORBELIN_ASSESS_CODE_SIZE 32
#define ORBELIN_ASSESS_TEXT_SIZE 256
#define ORBELIN_ASSESS_NAME_SIZE 64

/* An imaging sector (the fan of echo data): the region between two straight
 * edges that meet at the apex (the probe face), out to radius from it. */
typedef struct OrbelinAssessSector {
    double apexX, apexY;    /* pixels; apexY < 0: above the frame */
    double leftX, leftY;    /* direction from the apex down the left edge (leftY > 0) */
    double rightX, rightY;  /* the same for the right edge */
    double radius;          /* pixels, from the apex to the rim */
} OrbelinAssessSector;

/* What the caller knows beyond the call's own inputs. */
typedef struct OrbelinAssessOptions {
    /* The frame came from DICOM with an ultrasound region: its bounds in
     * frame pixels, both corners inside (Region Location Min/Max X0, Y0,
     * X1, Y1). The sector is kept within them. */
    int32_t hasRegion;
    int32_t regionX0, regionY0, regionX1, regionY1;
    /* The region's reference pixel in frame pixels (Region Location Min X0
     * plus Reference Pixel X0, the same for y): where the region puts the
     * probe face. The apex found from the frame is checked against it. */
    int32_t hasReferencePixel;
    double referenceX, referenceY;
    /* The sample volume's length along the beam, 3 to 5 mm (default 4). */
    double gateLengthMm;
    /* The largest beam-flow angle that passes, in degrees (default 20). */
    double maxAngleDeg;
    /* What the input reader saw: label values outside 1 to 9 it met
     * (labelCount of them in labels; the call's own records are checked
     * too), and labelsNotIds = 1 when a label map's values did not look like
     * structure ids at all (an echo frame or a 0/255 mask). */
    int32_t labelCount;
    int32_t labels[ORBELIN_ASSESS_MAX_LABELS];
    int32_t labelsNotIds;
    /* A sector found before in the same recording (an earlier frame's
     * result's sector): when hasSector = 1 the frame's cleaned echo data is
     * checked against it on a few rows down its edges and across its rim,
     * and while the fan has not moved (within 5 pixels of its edges there,
     * 6 along the radius at the rim) the frame is measured from it instead
     * of searched again, so that a recording's frames share one apex. A
     * frame it does not fit (another depth, a moved or blank frame) is
     * searched as without it. The same frame and sector give the same
     * result every time. Finite, both edges running downwards (leftY,
     * rightY > 0), radius > 0, all at most 1e7 in size. */
    int32_t hasSector;
    OrbelinAssessSector sector;
} OrbelinAssessOptions;

typedef struct OrbelinAssessNumber {
    double value;
    int32_t known;  /* 1: value holds the number; 0: there is none */
    int32_t reserved;
} OrbelinAssessNumber;

typedef struct OrbelinAssessWarning {
    char code[ORBELIN_ASSESS_CODE_SIZE];     /* stable, e.g. "gate_outside_sector" */
    char message[ORBELIN_ASSESS_TEXT_SIZE];  /* one sentence for a person */
} OrbelinAssessWarning;

typedef struct OrbelinAssessResult {
    /* The library's answer, as OrbelinPostProcess gives it. */
    int32_t served;  /* it returned true */
    int32_t placed;  /* x and y were written */
    int32_t scored;  /* score was written */
    int32_t x, y;    /* valid when placed */
    float score;     /* valid when scored */
    char outcome[16];  /* "placed", "not placed", "refused" or "failed" */
    /* Why the call was refused, failed or placed nothing; "" when placed. */
    char reason[ORBELIN_ASSESS_TEXT_SIZE];
    char method[8];                        /* "A", "B" or "none" */
    char way[ORBELIN_ASSESS_NAME_SIZE];    /* e.g. "outflow-tract way"; "" when none was taken */
    char route[ORBELIN_ASSESS_NAME_SIZE];  /* method B's "wall route" or "leaflet route"; "" otherwise */

    /* Checks. Those of the gate are UNKNOWN / not known unless placed. */
    int32_t inFrame;   /* the gate pixel lies in [0, width) x [0, height) */
    int32_t inSector;  /* the gate lies inside the imaging sector */
    /* "sector found from the frame", "sector held from an earlier frame"
     * (the options' sector, which this frame fits), "sector from the DICOM
     * region" or "no sector found" */
    char sectorSource[ORBELIN_ASSESS_NAME_SIZE];
    OrbelinAssessNumber apexX, apexY;  /* pixels; apexY < 0: above the frame */
    /* Distance from the apex to the DICOM reference pixel, in pixels. */
    OrbelinAssessNumber apexReferenceOffsetPx;
    OrbelinAssessNumber depthCm;           /* apex to gate, along the beam */
    OrbelinAssessNumber beamFlowAngleDeg;  /* 0 to 90 */
    /* The structures that gave the flow direction, "" when none did. */
    char flowFrom[ORBELIN_ASSESS_TEXT_SIZE];
    int32_t inOutflowTract;                /* UNKNOWN without an outflow tract */
    OrbelinAssessNumber outflowTractMarginMm;  /* > 0 inside the tract's outline */
    double gateLengthMm;                   /* the sample volume the tract check used */
    /* The gate's distance from the aortic valve plane along the flow, > 0
     * on the ventricular side; not known without the aortic root. */
    OrbelinAssessNumber valveDistanceMm;
    /* The outlines that gave the valve plane, "" when none did. */
    char valveFrom[ORBELIN_ASSESS_NAME_SIZE];

    int32_t warningCount;
    OrbelinAssessWarning warnings[ORBELIN_ASSESS_MAX_WARNINGS];

    /* The fan the checks measured from, when hasSector = 1 (its apex is
     * apexX, apexY): the options' sector for the recording's next frame.
     * sectorHeld = 1 when it is the options' sector, which this frame fits. */
    int32_t hasSector;
    int32_t sectorHeld;
    OrbelinAssessSector sector;
} OrbelinAssessResult;

/* Fills options with the defaults: no DICOM region, 4 mm gate, 20 degrees,
 * no sector. */
ORBELIN_ASSESS_API void OrbelinAssessDefaults(OrbelinAssessOptions* options);

ORBELIN_ASSESS_API bool OrbelinAssess(
    const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height,
    double pixelSpacing, int32_t recordCount, const SegmentRecord* records,
    const OutlinePoint* points, const OrbelinAssessOptions* options,
    OrbelinAssessResult* result);

/*
 * Writes result as a NUL-terminated JSON object into buffer when it fits
 * (length + 1 <= capacity; buffer may be NULL when capacity is 0) and
 * returns the length without the NUL, so a first call with capacity 0 gives
 * the size to allocate. Returns 0 when result is NULL or on running out of
 * memory. Members: outcome, reason (null when placed), method, way, route,
 * checks {...}, warnings [{code, message}, ...].
 */
ORBELIN_ASSESS_API size_t OrbelinAssessJson(const OrbelinAssessResult* result, char* buffer,
                                            size_t capacity);

/* One call's arguments, as OrbelinAssess takes them. */
typedef struct OrbelinAssessCall {
    const uint8_t* pixels;
    uint32_t channels;
    int32_t width, height;
    double pixelSpacing;
    int32_t recordCount;
    const SegmentRecord* records;
    const OutlinePoint* points;
    const OrbelinAssessOptions* options; /* may be NULL, as for OrbelinAssess */
} OrbelinAssessCall;

/*
 * Many calls in one: OrbelinAssess(calls[i]..., &results[i]) for i from 0 to
 * count - 1, in order, on the calling thread, with returned[i] set to what
 * it returned (1 or 0). When json is not NULL, each result is also rendered
 * as OrbelinAssessJson renders it, into the jsonStride bytes from
 * json + i * jsonStride (NUL-terminated when its length + 1 fits there,
 * else left for a call of OrbelinAssessJson with a larger buffer), with its
 * length in jsonLengths[i] (0 on running out of memory).
 *
 * For a binding that holds a lock while it hands a call over (Python's
 * interpreter lock): one hand-over for many frames, so that threads, each
 * calling this for its frames, run in parallel. No thread is started.
 *
 * Returns false, writing nothing, when count is negative, or calls,
 * results or returned is NULL while count > 0, or json is not NULL while
 * jsonLengths is; otherwise true (count 0 does nothing).
 */
ORBELIN_ASSESS_API bool OrbelinAssessMany(int32_t count, const OrbelinAssessCall* calls,
                                          OrbelinAssessResult* results, int32_t* returned, char* json,
                                          size_t jsonStride, size_t* jsonLengths);

#ifdef __cplusplus
}
#endif

#endif /* ORBELIN_ASSESS_H */
