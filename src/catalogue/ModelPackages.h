#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "formats/Download_Ref.h"
#include "formats/ModelType.h"

class Image;
class LanguageTextHolder;

// What the model and type panels ask of the package store and the pictures, in one place.
namespace modelpackages {

// A catalogue name that can name a package folder: with white space removed, one plain name.
bool IsPackageName(std::string_view modelName);

// The package reference of a model (the model is its own owner, whatever model the catalogue
// holds as chosen; the chosen model is left as it was) or of a type of the chosen model.
Download_Ref ModelReference(const ModelType& model);
Download_Ref TypeReference(const ModelType& type);

// The package is on the device: its model directory inside the version folder holds the bundle.
bool IsDownloaded(const Download_Ref& ref);

// Raises the delete confirmation; `onYes` runs on "Yes", nothing on "No".
void ConfirmDelete(std::function<void()> onYes);
// Removes the package's model directory (only one inside the version folder) and forgets its saved
// product. False when nothing was removed.
bool DeletePackage(const Download_Ref& ref);

// Shows the picture of catalogue name `imageName` on the widget (through its ImageDownload);
// the local path used, or empty for a name that is not a plain file name.
std::string ShowPicture(Image* widget, std::string_view imageName);

// Opens a package on the device: loading screen, module data, bundle.
void OpenPackage(const Download_Ref& ref);

// Starts the download of `modelOrType` into `ref` (the download confirmation's "Yes").
void StartDownload(const ModelType& modelOrType, const Download_Ref& ref);

}  // namespace modelpackages
