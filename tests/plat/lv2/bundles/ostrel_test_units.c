/* Small LV2 plug-ins for the hosting tests, built into one bundle:
 *   urn:ostrel:test-units#broken     a gain whose description carries broken ranges, and which
 *                                    writes NaN while its "poison" control is on;
 *   urn:ostrel:test-units#teleport   a gain that requires a feature no host offers;
 *   urn:ostrel:test-units#midithru   hands every event of its MIDI input to its event output
 *                                    as it came (bytes and frame), so a test reads what the
 *                                    host sent;
 *   urn:ostrel:test-units#latency    passes its input and reports as its latency (frames) what
 *                                    its "told" control says, whatever that is: a plug-in that
 *                                    reports an absurd or changing latency.
 * The gains copy their input to their output scaled by port 2. */
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define OSTREL_TEST_PORTS 8

typedef struct {
    float* port[OSTREL_TEST_PORTS];
} OstrelTestUnit;

static LV2_Handle ostrelTestInstantiate(const LV2_Descriptor* d, double rate, const char* bundle,
                                        const LV2_Feature* const* features)
{
    (void)d;
    (void)rate;
    (void)bundle;
    (void)features;
    return (LV2_Handle)calloc(1, sizeof(OstrelTestUnit));
}

static void ostrelTestConnect(LV2_Handle h, uint32_t port, void* data)
{
    OstrelTestUnit* u = (OstrelTestUnit*)h;
    if (port < OSTREL_TEST_PORTS)
        u->port[port] = (float*)data;
}

static void ostrelTestRun(LV2_Handle h, uint32_t frames)
{
    OstrelTestUnit* u = (OstrelTestUnit*)h;
    const float gain = u->port[2] ? *u->port[2] : 1.0f;
    const int poison = u->port[6] && *u->port[6] > 0.5f;
    for (uint32_t i = 0; i < frames; ++i)
        u->port[1][i] = poison ? NAN : u->port[0][i] * gain;
}

static void ostrelTestCleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor ostrelTestBroken = {"urn:ostrel:test-units#broken", ostrelTestInstantiate,
                                                ostrelTestConnect, NULL, ostrelTestRun, NULL, ostrelTestCleanup,
                                                NULL};
static const LV2_Descriptor ostrelTestTeleport = {"urn:ostrel:test-units#teleport", ostrelTestInstantiate,
                                                  ostrelTestConnect, NULL, ostrelTestRun, NULL, ostrelTestCleanup,
                                                  NULL};

typedef struct {
    const LV2_Atom_Sequence* in;
    LV2_Atom_Sequence* out;
    LV2_URID sequence;
} OstrelTestThru;

static LV2_Handle ostrelThruInstantiate(const LV2_Descriptor* d, double rate, const char* bundle,
                                        const LV2_Feature* const* features)
{
    (void)d;
    (void)rate;
    (void)bundle;
    const LV2_URID_Map* map = NULL;
    for (int i = 0; features && features[i]; ++i)
        if (!strcmp(features[i]->URI, LV2_URID__map))
            map = (const LV2_URID_Map*)features[i]->data;
    if (!map)
        return NULL;
    OstrelTestThru* t = (OstrelTestThru*)calloc(1, sizeof(OstrelTestThru));
    if (t)
        t->sequence = map->map(map->handle, LV2_ATOM__Sequence);
    return (LV2_Handle)t;
}

static void ostrelThruConnect(LV2_Handle h, uint32_t port, void* data)
{
    OstrelTestThru* t = (OstrelTestThru*)h;
    if (port == 0)
        t->in = (const LV2_Atom_Sequence*)data;
    else if (port == 1)
        t->out = (LV2_Atom_Sequence*)data;
}

static void ostrelThruRun(LV2_Handle h, uint32_t frames)
{
    (void)frames;
    OstrelTestThru* t = (OstrelTestThru*)h;
    /* The host hands the output over with its room as its size. */
    const uint32_t room = t->out->atom.size;
    t->out->atom.type = t->sequence;
    t->out->atom.size = sizeof(LV2_Atom_Sequence_Body);
    t->out->body.unit = 0;
    t->out->body.pad = 0;
    LV2_ATOM_SEQUENCE_FOREACH (t->in, ev) {
        const uint32_t size = (uint32_t)sizeof(LV2_Atom_Event) + ev->body.size;
        if (t->out->atom.size + lv2_atom_pad_size(size) > room)
            break;
        memcpy((uint8_t*)&t->out->body + t->out->atom.size, ev, size);
        t->out->atom.size += lv2_atom_pad_size(size);
    }
}

static const LV2_Descriptor ostrelTestThru = {"urn:ostrel:test-units#midithru", ostrelThruInstantiate,
                                              ostrelThruConnect, NULL, ostrelThruRun, NULL, ostrelTestCleanup,
                                              NULL};

static void ostrelLatencyRun(LV2_Handle h, uint32_t frames)
{
    OstrelTestUnit* u = (OstrelTestUnit*)h;
    for (uint32_t i = 0; i < frames; ++i)
        u->port[1][i] = u->port[0][i];
    if (u->port[3])
        *u->port[3] = u->port[2] ? *u->port[2] : 0.0f;
}

static const LV2_Descriptor ostrelTestLatency = {"urn:ostrel:test-units#latency", ostrelTestInstantiate,
                                                 ostrelTestConnect, NULL, ostrelLatencyRun, NULL, ostrelTestCleanup,
                                                 NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    switch (index) {
    case 0:
        return &ostrelTestBroken;
    case 1:
        return &ostrelTestTeleport;
    case 2:
        return &ostrelTestThru;
    case 3:
        return &ostrelTestLatency;
    default:
        return NULL;
    }
}
