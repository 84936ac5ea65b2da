// The five task units and the multi-unit variant, for the table of units
// only: everything else asks UnitInView() (task_unit.h).
#pragma once

#include "shell/tasks/task_unit.h"

namespace ovn {

const TaskUnit& IVUnit();
const TaskUnit& MepscUnit();
const TaskUnit& SpikeTrainUnit();
const TaskUnit& MultiUnitPlateUnit();
const TaskUnit& VCUnit();
const TaskUnit& MEAUnit();

}  // namespace ovn
