#pragma once

#include <string>

#include "engine/Task.h"

// Fetches `url` and stores the body as received at `localPath` (an atomic replace), for the
// start-up files that are fetched and then read back from disk. `stored` tells whether both worked;
// a failure is logged under `what` ("Catalogue", "Language file"), never with the URL's query.
// With `body`, a body that arrived is also handed back there, stored or not, so a file that cannot
// be kept (a full disk) can still be used for this run.
Task FetchToFile(std::string url, std::string localPath, std::string what, bool& stored,
                 std::string* body = nullptr);
