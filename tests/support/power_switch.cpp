/*
 * Keeps what the disk holds at the first cut and refuses later changes.
 */
#include "power_switch.h"

PowerSwitch::PowerSwitch(int cutAt, unsigned seed)
    : random_(seed), cutAt_(cutAt), syncsLast_(qEnvironmentVariableIntValue("QUINTAVO_POWER_LOSS_SYNCS_OFF") == 0)
{}

void PowerSwitch::CutPowerNow()
{
    // A second cut must not replace what the first one left.
    if (powerCut_)
        return;
    left_ = disk_.AfterPowerLoss(random_);
    powerCut_ = true;
}

bool PowerSwitch::Change()
{
    if (powerCut_)
        return false;
    // With cutAt_ at 3, two changes pass and the third fails.
    if (++changes_ == cutAt_) {
        CutPowerNow();
        return false;
    }
    return true;
}
