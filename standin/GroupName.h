#pragma once

#include <QString>

// A group name is also the name of the group's folder in the store: it must
// not be empty, hold no blank, control character or "/", and not start
// with "." (which would reach "." and ".." or hidden files).
bool isValidGroupName(const QString &name);

// Raises StandinError (InvalidName) for a name that isValidGroupName refuses.
void checkGroupName(const QString &name);
