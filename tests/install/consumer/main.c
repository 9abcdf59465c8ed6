/* A C host of the installed library: one served call, one refused. */
#include <orbelin.h>

#include <stdio.h>
#include <string.h>

enum { kWidth = 64, kHeight = 48, kChannels = 3 };

int main(void) {
    static uint8_t frame[kHeight][kWidth][kChannels];
    memset(frame, 40, sizeof frame);
    SegmentRecord record;
    memset(&record, 0, sizeof record);
    record.label = ORBELIN_LABEL_LV_OUTFLOW_TRACT;
    record.pointCount = 4;
    const OutlinePoint outline[4] = {{10, 10}, {30, 10}, {30, 25}, {10, 25}};
    GatePlacement gate = {INT32_MIN, INT32_MIN, -1.0f};

    /* One structure is too few to place a gate: served, the placement untouched. */
    if (!OrbelinPostProcess(&frame[0][0][0], kChannels, kWidth, kHeight, 0.1, 1, &record, outline, &gate)) {
        fprintf(stderr, "the call with one record was not served\n");
        return 1;
    }
    if (gate.x != INT32_MIN || gate.y != INT32_MIN || gate.score != -1.0f) {
        fprintf(stderr, "a call that placed nothing changed the placement\n");
        return 1;
    }
    if (OrbelinPostProcess(&frame[0][0][0], 1, kWidth, kHeight, 0.1, 1, &record, outline, &gate)) {
        fprintf(stderr, "a one-channel frame was served\n");
        return 1;
    }
    printf("served by orbelin %s\n", ORBELIN_VERSION_STRING);
    return 0;
}
