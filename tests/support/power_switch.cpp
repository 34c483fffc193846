#include "power_switch.h"

void PowerSwitch::CutPowerNow()
{
    if (powerCut_)
        return;
    left_ = disk_.AfterPowerLoss(random_);
    powerCut_ = true;
}

bool PowerSwitch::Change()
{
    if (powerCut_)
        return false;
    if (++changes_ == cutAt_) {
        CutPowerNow();
        return false;
    }
    return true;
}
