#include "player/PlayerComponents.h"

#include "ar/ArComponents.h"
#include "engine/ComponentRegistry.h"
#include "player/ContentTextTag.h"
#include "player/ProcedureDataSource.h"
#include "player/SequenceDataSource.h"

void RegisterPlayerComponents(ComponentRegistry& registry) {
    registry.Register<SequenceDataSource>("SequenceDataSource");
    registry.Register<ProcedureDataSource>("ProcedureDataSource");
    registry.Register<ContentTextTag>("ContentTextTag");
    RegisterArComponents(registry);
}
