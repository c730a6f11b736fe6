// The click gate's single instance.
#include "core/widgets/ButtonTouchManage.h"

ButtonTouchManage* ButtonTouchManage::getInstance() {
  // A function-local static is initialised once, even with concurrent first callers; leaked on
  // purpose so that it outlives every node that may still ask for it at exit.
  static ButtonTouchManage* instance = new ButtonTouchManage();
  return instance;
}
