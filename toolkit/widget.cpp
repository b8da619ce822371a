/*
 * Lets a widget keep an offscreen buffer only when the buffer covers its whole size.
 */
#include "toolkit/widget.h"

#include "toolkit/offscreen_buffer.h"

namespace toolkit {

void Widget::attachOffscreen(OffscreenBuffer* buffer) {
    if (buffer == nullptr) return;
    if (buffer->width() >= size.width() && buffer->height() >= size.height()) attachedOffscreen = buffer;
}

}  // namespace toolkit
