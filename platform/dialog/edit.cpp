/*
 * Applies the limit to the attached line edit; unattached edits ignore it.
 */
#include "platform/dialog/edit.h"

#include <QLineEdit>

namespace dlgfw {

void Edit::SetLimitText(int characters) {
    if (widget_) widget_->setMaxLength(characters);
}

}  // namespace dlgfw
