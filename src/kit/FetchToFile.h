#pragma once

#include <string>

#include "engine/Task.h"

// Fetches `url` and stores the body as received at `localPath` (an atomic replace), for the
// start-up files that are fetched and then read back from disk. `stored` tells whether both worked;
// a failure is logged under `what` ("Catalogue", "Language file"), never with the URL's query.
Task FetchToFile(std::string url, std::string localPath, std::string what, bool& stored);
