/*
 * orbelin: Doppler sample-gate placement in the left-ventricular outflow tract.
 *
 * One function, OrbelinPostProcess, takes one echocardiography frame, the
 * cardiac structures that the host's segmentation model outlined in it, and
 * the physical length of one pixel in centimetres. It decides whether the
 * frame can be served, places the sample gate and rates the placement with a
 * confidence score.
 *
 * Contract
 * --------
 * pixels        height rows of width pixels, each pixel `channels` interleaved
 *               8-bit samples in BGR(A) order; rows follow each other without
 *               a gap (row stride = width * channels bytes). Read only.
 * channels      the host must pass BGR (3) or BGRA (4) frames: widen a grey
 *               frame to BGR, the grey value in all three channels, first.
 *               The call takes 2 to 512 and refuses 0 and 1, but scoring a
 *               placement reads the frame in grey, which needs 3 or 4
 *               channels: on other counts a placed call returns false,
 *               unless its first record is the interatrial septum (label 5),
 *               which ends the image scores before any is formed.
 * width, height the frame size in pixels, both > 0.
 * pixelSpacing  centimetres per pixel, finite and > 0 (a 15 cm deep view over
 *               480 rows is about 0.031). The gate sits 0.8 cm, that is
 *               0.8 / pixelSpacing pixels, from its reference line; a spacing
 *               in millimetres would place it ten times too close.
 * recordCount   the number of records; 0 or less means no structures.
 *               Each record's label is one of the OrbelinLabel ids below.
 * records       recordCount SegmentRecords. Read only. May be NULL when
 *               recordCount <= 0.
 * points        every record's outline points, concatenated in record order:
 *               record k owns the pointCount points that follow those of
 *               records 0..k-1. Read only. May be NULL when no record has
 *               points.
 * placement     receives the result; x and y are written when a gate is
 *               placed, score when that placement is scored. Must not be NULL.
 *
 * The call reads at most width * height * channels bytes of pixels,
 * recordCount * 36 bytes of records and 8 * (sum of pointCount) bytes of
 * points, and writes only the 12 bytes of *placement.
 *
 * Result
 * ------
 * false: the call was refused (a NULL buffer it needs, a size, channel count,
 *        pixel spacing or point count out of range, a structure set it cannot
 *        serve, structures in an implausible vertical order) or failed (an
 *        outline it measures that is empty or leaves the frame, or reaches
 *        beyond +-2^30, a frame it cannot convert to grey, running out of
 *        memory). *placement keeps what
 *        was written before the failure: nothing, or x and y of a gate whose
 *        score could not be formed.
 * true:  the call was served. A gate was placed only if x or y changed, and
 *        the placement was scored only if score changed; true with
 *        *placement unchanged means no gate position was found. To tell, start
 *        from values no gate takes: x = y = INT32_MIN (2^31 pixels outside any
 *        frame) and score = -1 (no score is negative).
 *
 * Threads and ownership
 * ---------------------
 * The call runs wholly on the caller's thread, starts no threads, changes no
 * process-wide setting, keeps no state between calls and keeps no pointer to
 * caller memory after it returns. Calls from several threads at once are safe
 * as long as they do not share a GatePlacement. No exception leaves the call.
 * The first call asks, once for the process, whether the processor has AVX2
 * and whether the environment holds ORBELIN_FORCE_SCALAR=1; with it, the
 * library runs its portable code paths instead of its vector paths, for
 * testing them. Both give the same results, bit for bit.
 */
#ifndef ORBELIN_H
#define ORBELIN_H

/* The version of this header and of the library built from it. */
#define ORBELIN_VERSION_MAJOR 1
#define ORBELIN_VERSION_MINOR 0
#define ORBELIN_VERSION_PATCH 0
#define ORBELIN_VERSION_STRING "1.0.0"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#  define ORBELIN_CALL __stdcall
#  if defined(ORBELIN_BUILDING)
#    define ORBELIN_API __declspec(dllexport)
#  else
#    define ORBELIN_API __declspec(dllimport)
#  endif
#else
#  define ORBELIN_CALL
#  define ORBELIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One segmented structure. aux and auxBlock are carried, never read. */
typedef struct SegmentRecord {
    int32_t label;       /* an OrbelinLabel id (see below) */
    uint8_t aux[4];
    uint8_t auxBlock[24];
    int32_t pointCount;  /* outline points of this record in `points` */
} SegmentRecord;

/* One outline point: x is the column, y the row (rows grow downwards). */
typedef struct OutlinePoint {
    int32_t x;
    int32_t y;
} OutlinePoint;

/* The result record. */
typedef struct GatePlacement {
    int32_t x;     /* column of the sample gate */
    int32_t y;     /* row of the sample gate */
    float score;   /* confidence of the placement, 0 to about 1.07, no unit */
} GatePlacement;

/*
 * Structure label ids, as the host's segmentation model must number them.
 * Constants only: they add no symbol to the library.
 */
enum OrbelinLabel {
    ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM = 1,
    ORBELIN_LABEL_ANTERIOR_MITRAL_LEAFLET = 2,
    ORBELIN_LABEL_LV_OUTFLOW_TRACT = 3,
    ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL = 4,
    ORBELIN_LABEL_INTERATRIAL_SEPTUM = 5,
    ORBELIN_LABEL_BASAL_ANTERIOR_SEPTUM = 6,
    ORBELIN_LABEL_BASAL_LV_ANTERIOR_WALL = 7,
    ORBELIN_LABEL_LA_ANTERIOR_WALL = 8,
    ORBELIN_LABEL_MITRAL_VALVE = 9
};

ORBELIN_API bool ORBELIN_CALL OrbelinPostProcess(
    const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height,
    double pixelSpacing, int32_t recordCount, const SegmentRecord* records,
    const OutlinePoint* points, GatePlacement* placement);

#ifdef __cplusplus
}
#endif

/* The layouts are shared with the caller byte for byte. */
#if defined(__cplusplus)
#  include <cstddef>
#  define ORBELIN_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  include <stddef.h>
#  define ORBELIN_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif
#ifdef ORBELIN_LAYOUT_CHECK
ORBELIN_LAYOUT_CHECK(sizeof(SegmentRecord) == 36, "SegmentRecord is 36 bytes");
ORBELIN_LAYOUT_CHECK(offsetof(SegmentRecord, label) == 0, "label at 0");
ORBELIN_LAYOUT_CHECK(offsetof(SegmentRecord, aux) == 4, "aux at 4");
ORBELIN_LAYOUT_CHECK(offsetof(SegmentRecord, auxBlock) == 8, "auxBlock at 8");
ORBELIN_LAYOUT_CHECK(offsetof(SegmentRecord, pointCount) == 32, "pointCount at 32");
ORBELIN_LAYOUT_CHECK(sizeof(OutlinePoint) == 8, "OutlinePoint is 8 bytes");
ORBELIN_LAYOUT_CHECK(sizeof(GatePlacement) == 12, "GatePlacement is 12 bytes");
ORBELIN_LAYOUT_CHECK(offsetof(GatePlacement, x) == 0, "x at 0");
ORBELIN_LAYOUT_CHECK(offsetof(GatePlacement, y) == 4, "y at 4");
ORBELIN_LAYOUT_CHECK(offsetof(GatePlacement, score) == 8, "score at 8");
#  undef ORBELIN_LAYOUT_CHECK
#endif

#endif /* ORBELIN_H */
