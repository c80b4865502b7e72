#pragma once
// Writes to the user's own settings key "Software\Varnel\Ovix" of the registry
// store (under the configuration folder). A value that cannot be kept (a
// read-only or full disk) is said to the user in the words the program
// folder's settings use, naming the store file.
#include <QString>
#include <functional>

class TRegistry;

// Runs Write on the key (made when missing). "" when every value was kept,
// else the text to show.
QString WriteUserSettings(const std::function<void(TRegistry &Registry)> &Write);
// The text for a failed write of the user's store.
QString UserSettingsFailureText();
