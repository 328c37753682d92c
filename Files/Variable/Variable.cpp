#include "Variable/Variable.h"

ZQObjectBase* GlobalObject = nullptr;
ZQObjectBase* GlobalScope = nullptr;
