#pragma once
// Resource ids shared by xcapt32.rc and the code.
#define kIconApp 1
