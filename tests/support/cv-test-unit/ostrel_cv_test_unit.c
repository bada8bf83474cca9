// A small LV2 instrument for the CV interface module's tests. 48 control inputs (c0 to c47,
// -1 to 1) are written as levels on its audio outputs, a MIDI input counts note-ons, and the
// count is written on one output from the frame each note arrives at, so a test reads what the
// host set and when. Two forms share this code:
//   "voice" (8 outputs in 4 stereo pairs): c5, c7, c8, c9, note count, c0, 0, 0;
//   "ramps" (26 outputs in 13 stereo pairs): c24 to c47, note count, 0.
// A level changed between two runs of one cycle shows from the first frame of the later run.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define CV_CONTROLS 48
#define CV_MAX_OUTS 26
#define CV_MIDI_PORT 48
#define CV_FIRST_OUT 49

typedef struct {
    const float* controls[CV_CONTROLS];
    const LV2_Atom_Sequence* midi;
    float* outs[CV_MAX_OUTS];
    uint32_t outCount;
    // Per output: the control it shows (0..47), -1 for the note count, -2 for silence.
    int source[CV_MAX_OUTS];
    LV2_URID midiEvent;
    float notes;
} CvUnit;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features)
{
    (void)rate;
    (void)path;
    LV2_URID_Map* map = NULL;
    for (int i = 0; features && features[i]; ++i)
        if (!strcmp(features[i]->URI, LV2_URID__map))
            map = (LV2_URID_Map*)features[i]->data;
    if (!map)
        return NULL;
    CvUnit* u = (CvUnit*)calloc(1, sizeof(CvUnit));
    if (!u)
        return NULL;
    u->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    if (strstr(d->URI, "#voice")) {
        static const int voice[8] = {5, 7, 8, 9, -1, 0, -2, -2};
        u->outCount = 8;
        memcpy(u->source, voice, sizeof voice);
    } else {
        u->outCount = 26;
        for (int k = 0; k < 24; ++k)
            u->source[k] = 24 + k;
        u->source[24] = -1;
        u->source[25] = -2;
    }
    return u;
}

static void connect(LV2_Handle h, uint32_t port, void* data)
{
    CvUnit* u = (CvUnit*)h;
    if (port < CV_CONTROLS)
        u->controls[port] = (const float*)data;
    else if (port == CV_MIDI_PORT)
        u->midi = (const LV2_Atom_Sequence*)data;
    else if (port - CV_FIRST_OUT < CV_MAX_OUTS)
        u->outs[port - CV_FIRST_OUT] = (float*)data;
}

static void run(LV2_Handle h, uint32_t frames)
{
    CvUnit* u = (CvUnit*)h;
    uint32_t notesFrom[64];
    uint32_t noteCount = 0;
    if (u->midi)
        LV2_ATOM_SEQUENCE_FOREACH (u->midi, ev) {
            const uint8_t* msg = (const uint8_t*)(ev + 1);
            if (ev->body.type == u->midiEvent && ev->body.size >= 3 && (msg[0] & 0xF0) == 0x90 && msg[2] &&
                noteCount < 64)
                notesFrom[noteCount++] = (uint32_t)ev->time.frames;
        }
    for (uint32_t k = 0; k < u->outCount; ++k) {
        float* out = u->outs[k];
        if (!out)
            continue;
        const int s = u->source[k];
        if (s >= 0) {
            const float v = u->controls[s] ? *u->controls[s] : 0.0f;
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = v;
        } else if (s == -1) {
            float count = u->notes;
            uint32_t next = 0;
            for (uint32_t i = 0; i < frames; ++i) {
                while (next < noteCount && notesFrom[next] <= i) {
                    count += 1.0f;
                    ++next;
                }
                out[i] = count;
            }
        } else {
            memset(out, 0, sizeof(float) * frames);
        }
    }
    u->notes += (float)noteCount;
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kVoice = {"urn:ostrel:test-cv-unit#voice", instantiate, connect, NULL, run, NULL,
                                      cleanup, NULL};
static const LV2_Descriptor kRamps = {"urn:ostrel:test-cv-unit#ramps", instantiate, connect, NULL, run, NULL,
                                      cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kVoice : index == 1 ? &kRamps : NULL;
}
