#include "UserFolders.h"

// The fuzz targets run no window and load no guard over its file calls: the test environment's mark of the media
// folder as the user's has nothing to tell.
void UserFolders::markMediaFolder()
{
}
