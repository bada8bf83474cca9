/* Two small LV2 plug-ins for the hosting tests, built into one bundle:
 *   urn:ostrel:test-units#broken     a gain whose description carries broken ranges, and which
 *                                    writes NaN while its "poison" control is on;
 *   urn:ostrel:test-units#teleport   a gain that requires a feature no host offers.
 * Both copy their input to their output scaled by port 2. */
#include <lv2/core/lv2.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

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

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &ostrelTestBroken : index == 1 ? &ostrelTestTeleport : NULL;
}
