/*
 * Counts changes until the chosen one, which snapshots the disk and fails.
 */
#include "power_switch.h"

bool PowerSwitch::Change()
{
    if (powerCut_)
        return false;
    if (++changes_ == cutAt_) {
        left_ = disk_.AfterPowerLoss(random_);
        powerCut_ = true;
        return false;
    }
    return true;
}
