/*
 * Builds a 20 by 16 image list from two bitmap resources, with magenta as the transparent colour;
 * images are appended in call order.
 */
#include "control/dialogs/cert_images.h"

#include "control/dialogs/dialog_base.h"
#include "control/select/dialog_ids.h"

namespace dialogs {
namespace {

constexpr COLORREF kMaskColour = RGB(255, 0, 255);

void add_bitmap(HIMAGELIST images, int id) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(resource_module(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (bitmap == nullptr) return;
  ImageList_AddMasked(images, bitmap, kMaskColour);
  // ImageList_AddMasked copies the bitmap, so the loaded handle is still ours to delete.
  DeleteObject(bitmap);
}

}  // namespace

HIMAGELIST make_cert_images() {
  HIMAGELIST images = ImageList_Create(20, 16, ILC_COLOR24 | ILC_MASK, 2, 0);
  add_bitmap(images, IDB_CERT_VALID);
  add_bitmap(images, IDB_CERT_EXPIRED);
  return images;
}

}  // namespace dialogs
