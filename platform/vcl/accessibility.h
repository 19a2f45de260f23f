// Accessible roles for our own controls that the toolkit cannot know: the picture, the scroll box.
#pragma once

namespace zoetrel {

/// Registers the roles with the toolkit's accessibility layer; later calls do nothing.
void InstallAccessibleRoles();

} // namespace zoetrel
