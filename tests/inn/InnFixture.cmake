# The tests' private INN server (InnServer, NntpSession) and the process
# helpers it runs on. Included from the top level whenever the tests or the
# benchmarks are built: the INN tests link it, and so does the benchmarks'
# bench_inn, which builds without the tests.
find_package(Qt6 REQUIRED COMPONENTS Core Network)

add_library(process_run STATIC ${CMAKE_CURRENT_LIST_DIR}/../e2e/ProcessRun.cpp)
target_include_directories(process_run PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../e2e)
target_link_libraries(process_run PUBLIC Qt6::Core)

add_library(inn_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/InnServer.cpp ${CMAKE_CURRENT_LIST_DIR}/NntpSession.cpp)
target_include_directories(inn_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(inn_fixture PUBLIC process_run Qt6::Network PRIVATE crypt)
