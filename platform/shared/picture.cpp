// A picture file into the back buffer, through whichever BMP reader the front end links.
#include "draw/frame.h"
#include "platform/shared/bitmap.h"

void loadPicture(const char* name) {
    Bitmap picture;
    if (!readBitmapFile(name, &picture)) {
        return;
    }
    copyPicture(&picture.surface);
    freeBitmap(&picture);
}
