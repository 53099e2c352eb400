#include "script/area_links.h"

void Link_Actions() {}
void LinkWaypoints() {}
void UpdateWayPointsPosition() {}
void ClearTriggersAndSwitches() {}
