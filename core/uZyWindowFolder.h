/* The folder record every host hands to the shared modules. Plain C, so a module
   can include it alone. Every field is a zero-terminated path in the ANSI code page
   (GBK); a field a host does not know stays empty. A path that does not fit its field
   is left empty rather than cut short. A module keeps its own copy of the record. */
#ifndef OVIX_WINDOW_FOLDER_H
#define OVIX_WINDOW_FOLDER_H

#define OVIX_FOLDER_PATH_SIZE 1024

typedef struct TWindowFolder {
    char ProgramFolder[OVIX_FOLDER_PATH_SIZE];       /* the running program's folder, trailing '/' */
    char DesktopFolder[OVIX_FOLDER_PATH_SIZE];       /* the user's desktop */
    char WindowsFolder[OVIX_FOLDER_PATH_SIZE];       /* the suite's per-user data folder, trailing '/' */
    char DocumentsFolder[OVIX_FOLDER_PATH_SIZE];     /* the user's documents */
    char PicturesFolder[OVIX_FOLDER_PATH_SIZE];      /* the user's pictures (home when unset) */
    char BrowserCacheFolder[OVIX_FOLDER_PATH_SIZE];  /* the web pages' cache */
    char WebAlbumCacheFolder[OVIX_FOLDER_PATH_SIZE]; /* cache root + "/OvixCache/WebAlbum" */
    char FavoritesFolder[OVIX_FOLDER_PATH_SIZE];     /* the program's own folder + "收藏夹" */
    char AlbumFolder[OVIX_FOLDER_PATH_SIZE];         /* read by the album-moving dialog */
    char CaptureFolder[OVIX_FOLDER_PATH_SIZE];       /* the program's own folder + "屏幕捕捉" */
    char SearchCacheFolder[OVIX_FOLDER_PATH_SIZE];   /* cache root + "/OvixCache/Search" */
    char WorkFolder[OVIX_FOLDER_PATH_SIZE];          /* this run's work folder */
} TWindowFolder;

#endif
