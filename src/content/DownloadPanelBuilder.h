#pragma once

class GameObject;
class DownloadPopUpPanelUI;
class DownloadProgressBarPanelUI;

// The progress panel "DownloadProgressBarPanel", filling `canvas` above the main panels (hidden
// until a download or an opening shows it): the title, the state line "progressTxt", the file
// counter "fileCountTxt", the bar "ProgressBar/progressBarImg" and the cancel button "cancelBut".
// Its text block binds, in order, the title, the state line, the counter and the cancel label.
DownloadProgressBarPanelUI* BuildDownloadProgressBarPanel(GameObject* canvas);

// The download confirmation "DownloadPopUp" inside `parent` (hidden): the header, "seriesTxt", the
// picture "modelImg", "modelNameTxt", and the buttons "YesBut" and "CancelBut" (whose clicks the
// caller binds). Its text block binds, in order, the header, the series line, the model line and
// the two button labels.
DownloadPopUpPanelUI* BuildDownloadPopUp(GameObject* parent);
